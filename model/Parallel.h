// How many threads the model's kernels may use. Results never depend on it: the units of
// a pass, of a learning step or of a map are split over the threads by a fixed rule, and
// no unit reads what another unit of the same step writes (ThreadPool.h).
#pragma once

namespace korvel {

// Sets the number of threads for settling, learning and measuring; values below 1 mean 1.
// The default is 1. Call it between computations, not from inside a pump.
void SetComputeThreads(int threads);
int ComputeThreads();

}  // namespace korvel
