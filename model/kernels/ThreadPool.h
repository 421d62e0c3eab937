// The worker threads of the model's kernels. A computation is cut into parts by a fixed
// rule (part p of P takes rows p, p + P, p + 2P …), so which thread computes which unit
// depends only on P; and since no unit of a phase reads what another unit of the same
// phase writes, the results do not depend on P at all.
#pragma once

#include <type_traits>

namespace korvel {

// Runs run(task, part) for every part 0 … parts − 1 and returns when all have returned.
// Part 0 runs on the calling thread, the others on the pool's workers, which are started
// on first need and kept for later calls. Every part runs on the calling thread, one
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

}  // namespace korvel
