#include "LargePages.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace korvel {

namespace {
constexpr std::size_t LargePage = std::size_t(2) << 20;
}

void* AllocateLargePageMemory(std::size_t bytes)
{
    const std::size_t rounded = (bytes + LargePage - 1) / LargePage * LargePage;
    void* memory = std::aligned_alloc(LargePage, rounded);
    if (!memory)
        throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    madvise(memory, rounded, MADV_HUGEPAGE);
#endif
    return memory;
}

void FreeLargePageMemory(void* memory) noexcept { std::free(memory); }

}  // namespace korvel
