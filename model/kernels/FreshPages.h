// Memory that the model writes soon after asking for it. The first write to each fresh
// page traps into the operating system, one page at a time, and on some machines that
// costs more than the computation that follows; asking for a whole range in advance is
// far cheaper. Only a request: where the system cannot grant it, pages arrive on first
// write as usual. No value changes either way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvel {

// Makes the pages of [begin, end) present and writable.
void PopulatePages(const void* begin, const void* end);

// Gives the whole pages inside [begin, end) back to the system: the memory stays the
// caller's, holds no pages until it is written again, and its values are unspecified
// (zeros where the system takes the pages back).
void ReleasePages(const void* begin, const void* end);

// Gives back the pages of a buffer that a front-to-back pass has finished with: each
// call releases the whole pages before `end` that earlier calls have not.
class PageRelease {
public:
    explicit PageRelease(const float* begin);
    void UpTo(const float* end);

private:
    std::uintptr_t from_;  // the first page not yet released
};

// A buffer of floats that keeps its memory from one use to the next, its pages asked for
// in advance when it grows. The values are left as they are.
class ScratchFloats {
public:
    ScratchFloats() = default;
    ~ScratchFloats();
    ScratchFloats(const ScratchFloats&) = delete;
    ScratchFloats& operator=(const ScratchFloats&) = delete;
    // At least `count` floats.
    float* Get(std::size_t count);

private:
    float* data_ = nullptr;
    std::size_t count_ = 0;
};

}  // namespace korvel
