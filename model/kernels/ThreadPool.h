// The worker threads of the model's kernels. A computation is cut into parts by a fixed
// rule (part p of P takes rows p, p + P, p + 2P …), so which thread computes which unit
// depends only on P, or its rows are handed out as the threads ask (SharedRows); and since
// no unit of a phase reads what another unit of the same phase writes, the results do not
// depend on either at all.
#pragma once

#include <atomic>
#include <type_traits>

namespace korvel {

// Runs run(task, part) for every part 0 … parts − 1 and returns when all have returned.
// Part 0 runs on the calling thread, the others on the pool's workers, which are started
// on first need and kept for later calls; a part that no worker has begun by the time part
// 0 returns runs on the calling thread after it. Every part runs on the calling thread, one
// after the other, when parts is 1 or when the pool is already running a computation of
// this thread (a handler inside a pump that starts one). An exception from part 0 is
// passed on after the other parts have finished; the other parts must not throw.
void RunPartsOnPool(int parts, void (*run)(void* task, int part), void* task);

template <class Task>
void RunParts(int parts, Task&& task)
{
    RunPartsOnPool(
        parts, [](void* t, int part) { (*static_cast<std::remove_reference_t<Task>*>(t))(part); },
        const_cast<void*>(static_cast<const void*>(&task)));
}

// Rows 0 … count − 1 handed out one at a time to the threads that ask, for computations
// whose rows are independent of each other and written to places of their own: a thread
// that is given less time by the system then leaves its rows to the others instead of
// holding them up.
class SharedRows {
public:
    explicit SharedRows(int count) : count_(count) {}
    // Calls each(row) for rows that no thread has taken yet, until none is left.
    template <class Each>
    void Take(const Each& each)
    {
        for (int row = next_++; row < count_; row = next_++)
            each(row);
    }

private:
    const int count_;
    std::atomic<int> next_{0};
};

}  // namespace korvel
