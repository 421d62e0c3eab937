/*
 * Faults in pages of a buffer ahead of use and hands finished ones back through madvise, doing
 * nothing off Linux. Releasing rounds the range inward, so data sharing an edge page survives.
 */
#include "FreshPages.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
#endif

namespace korvel {

namespace {
std::uintptr_t PageSize()
{
#if defined(__linux__)
    static const std::uintptr_t pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    return pageSize;
#else
    return 4096;
#endif
}
// The mask needs a power-of-two page size; with 4096, address 5000 floors to 4096 and ceils to
// 8192.
std::uintptr_t PageFloor(const void* at) { return reinterpret_cast<std::uintptr_t>(at) & ~(PageSize() - 1); }
std::uintptr_t PageCeiling(const void* at)
{
    return (reinterpret_cast<std::uintptr_t>(at) + PageSize() - 1) & ~(PageSize() - 1);
}

// Gives the system `advice` for the bytes [first, last), first on a page boundary.
void Advise(std::uintptr_t first, std::uintptr_t last, [[maybe_unused]] int advice)
{
#if defined(__linux__)
    // Inward rounding can put last below first for a range within one page, and the unsigned
    // length would then wrap.
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, advice);
#else
    (void)first;
    (void)last;
#endif
}
}  // namespace

#if !defined(__linux__)
#define MADV_POPULATE_WRITE 0
#define MADV_DONTNEED 0
#endif

void PopulatePages(const void* begin, const void* end)
{
    // The end may stay unaligned because madvise rounds the length up to whole pages.
    Advise(PageFloor(begin), reinterpret_cast<std::uintptr_t>(end), MADV_POPULATE_WRITE);
}

void ReleasePages(const void* begin, const void* end) { Advise(PageCeiling(begin), PageFloor(end), MADV_DONTNEED); }

PageRelease::PageRelease(const float* begin) : from_(PageCeiling(begin)) {}

void PageRelease::UpTo(const float* end)
{
    const std::uintptr_t last = PageFloor(end);
    if (last <= from_)
        return;
    Advise(from_, last, MADV_DONTNEED);
    // Stays page-aligned, so a partly finished page waits for a later call.
    from_ = last;
}

ScratchFloats::~ScratchFloats() { ::operator delete(data_); }

float* ScratchFloats::Get(std::size_t count)
{
    // Growing discards the old contents and invalidates earlier pointers; smaller requests reuse
    // the buffer.
    if (count > count_) {
        ::operator delete(data_);
        data_ = static_cast<float*>(::operator new(count * sizeof(float)));
        count_ = count;
        PopulatePages(data_, data_ + count);
    }
    return data_;
}

}  // namespace korvel
