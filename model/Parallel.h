// How many threads the model's kernels may use. Results never depend on it.
#pragma once

// Sets the number of threads for settling, learning and measuring; values below 1 mean 1.
void SetComputeThreads(int threads);
int ComputeThreads();
