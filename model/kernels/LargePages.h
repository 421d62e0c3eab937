// Memory on the system's large pages, for the network. The kernels reach across all of
// it in every sweep, and with ordinary 4 KiB pages the processor spends much of that time
// looking up page addresses; 2 MiB pages need few enough entries to stay in its address
// cache. Only a request: where the system has no large pages, the memory is ordinary.
// No value depends on it.
#pragma once

#include <cstddef>

namespace korvel {

// At least `bytes` bytes, aligned to a large page, every byte zero; throws std::bad_alloc
// if there is no memory. Fresh from the system: its pages are only made (and zeroed by
// the system) where they are first touched, a large page at a time. Release with
// FreeLargePageMemory and the same `bytes`.
void* AllocateLargePageMemory(std::size_t bytes);
void FreeLargePageMemory(void* memory, std::size_t bytes) noexcept;

}  // namespace korvel
