#include "LargePages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace korvel {

namespace {
constexpr std::size_t LargePage = std::size_t(2) << 20;
std::size_t Rounded(std::size_t bytes) { return (bytes + LargePage - 1) / LargePage * LargePage; }
}  // namespace

#if defined(__linux__)

// Anonymous memory from mmap reads as zero: no fill is needed, and none of its pages is
// made before it is touched.
void* AllocateLargePageMemory(std::size_t bytes)
{
    const std::size_t rounded = Rounded(bytes);
    const std::size_t reserved = rounded + LargePage;
    void* mapped = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    // Keep the large-page-aligned part; give back what lies before and after it.
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + LargePage - 1) / LargePage * LargePage;
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (start + reserved > aligned + rounded)
        munmap(reinterpret_cast<void*>(aligned + rounded), start + reserved - (aligned + rounded));
    void* memory = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
    madvise(memory, rounded, MADV_HUGEPAGE);
#endif
    return memory;
}

void FreeLargePageMemory(void* memory, std::size_t bytes) noexcept
{
    if (memory)
        munmap(memory, Rounded(bytes));
}

#else

void* AllocateLargePageMemory(std::size_t bytes)
{
    const std::size_t rounded = Rounded(bytes);
    void* memory = std::aligned_alloc(LargePage, rounded);
    if (!memory)
        throw std::bad_alloc();
    std::memset(memory, 0, rounded);
    return memory;
}

void FreeLargePageMemory(void* memory, std::size_t) noexcept { std::free(memory); }

#endif

}  // namespace korvel
