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
}  // namespace

void PopulatePages(const void* begin, const void* end)
{
#if defined(__linux__)
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(begin) & ~(PageSize() - 1);
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)end;
#endif
}

void ReleasePages(const void* begin, const void* end)
{
#if defined(__linux__)
    const std::uintptr_t page = PageSize();
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
#else
    (void)begin;
    (void)end;
#endif
}

PageRelease::PageRelease(const float* begin)
    : from_((reinterpret_cast<std::uintptr_t>(begin) + PageSize() - 1) & ~(PageSize() - 1))
{
}

void PageRelease::UpTo(const float* end)
{
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) & ~(PageSize() - 1);
    if (last <= from_)
        return;
    ReleasePages(reinterpret_cast<const void*>(from_), reinterpret_cast<const void*>(last));
    from_ = last;
}

ScratchFloats::~ScratchFloats() { ::operator delete(data_); }

float* ScratchFloats::Get(std::size_t count)
{
    if (count > count_) {
        ::operator delete(data_);
        data_ = static_cast<float*>(::operator new(count * sizeof(float)));
        count_ = count;
        PopulatePages(data_, data_ + count);
    }
    return data_;
}

}  // namespace korvel
