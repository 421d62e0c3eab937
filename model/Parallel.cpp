#include "model/Parallel.h"

#include <sched.h>

#include <cstdlib>
#include <thread>

namespace korvel {

namespace {
int computeThreads = 1;

// The CPUs in this thread's affinity mask; 0 when it cannot be read.
int AffinityCpus()
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) != 0)
        return static_cast<int>(std::thread::hardware_concurrency());
    return CPU_COUNT(&mask);
}
}  // namespace

void SetComputeThreads(int threads) { computeThreads = threads < 1 ? 1 : threads; }
int ComputeThreads() { return computeThreads; }

int DefaultComputeThreads(int affinityCpus, const char* slurmCpusPerTask)
{
    int cpus = affinityCpus < 1 ? 1 : affinityCpus;
    if (slurmCpusPerTask == nullptr || *slurmCpusPerTask == '\0')
        return cpus;
    long given = 0;
    for (const char* ch = slurmCpusPerTask; *ch; ++ch) {
        if (*ch < '0' || *ch > '9')
            return cpus;
        given = given * 10 + (*ch - '0');
        if (given >= cpus)  // no smaller: the mask stands (and no overflow)
            return cpus;
    }
    return given >= 1 ? static_cast<int>(given) : cpus;
}

int DefaultComputeThreads() { return DefaultComputeThreads(AffinityCpus(), std::getenv("SLURM_CPUS_PER_TASK")); }

}  // namespace korvel
