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

void PopulatePages(const void* begin, const void* end)
{
#if defined(__linux__)
    static const std::uintptr_t pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(begin) & ~(pageSize - 1);
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)end;
#endif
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
