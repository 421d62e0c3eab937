// Working state that a kernel's calling thread keeps from one call to the next.
//
// Why: the kernels' inputs (framed copies of the retinas and sheets, kept weights) are
// rebuilt on every call. Allocated afresh each time, their memory goes back to the system
// between calls and every page of it faults in again on the next, which on some machines
// costs a sizeable share of an iteration. Kept, only the values are rewritten.
#pragma once

#include <cstddef>
#include <deque>

namespace korvel {

// The calling thread's instance of T for the lifetime of this object. A computation
// started by a handler inside a pump of another one, on the same thread, takes the next
// instance, so the two never share one. T must be default-constructible; an instance
// holds whatever its last user left in it.
template <class T>
class ThreadScratch {
public:
    ThreadScratch() : level_(Depth()++)
    {
        if (All().size() <= level_)
            All().emplace_back();
    }
    ~ThreadScratch() { --Depth(); }
    ThreadScratch(const ThreadScratch&) = delete;
    ThreadScratch& operator=(const ThreadScratch&) = delete;

    T& operator*() const { return All()[level_]; }
    T* operator->() const { return &All()[level_]; }

private:
    // A deque: instances stay where they are when later levels are added.
    static std::deque<T>& All()
    {
        thread_local std::deque<T> all;
        return all;
    }
    static std::size_t& Depth()
    {
        thread_local std::size_t depth = 0;
        return depth;
    }
    std::size_t level_;
};

}  // namespace korvel
