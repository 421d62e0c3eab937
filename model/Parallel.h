// How many threads the model's kernels may use. Results never depend on it: the units of
// a pass, of a learning step or of a map are split over the threads by a fixed rule, and
// no unit reads what another unit of the same step writes (ThreadPool.h).
#pragma once

namespace korvel {

// Sets the number of threads for settling, learning and measuring; values below 1 mean 1.
// The default is 1. Call it between computations, not from inside a pump.
void SetComputeThreads(int threads);
int ComputeThreads();

// The number of threads the programs use unless told otherwise: the CPUs this process may
// run on (its affinity mask, which taskset, cgroups and schedulers narrow), or
// SLURM_CPUS_PER_TASK where that is a smaller positive count, so that the tasks of a job
// array never oversubscribe their share. At least 1.
int DefaultComputeThreads();

// The rule of DefaultComputeThreads from given figures: `affinityCpus` CPUs in the mask
// (below 1: unknown, taken as 1) and the text of SLURM_CPUS_PER_TASK (null where unset;
// anything but plain decimal digits of a positive count is ignored).
int DefaultComputeThreads(int affinityCpus, const char* slurmCpusPerTask);

}  // namespace korvel
