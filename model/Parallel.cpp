#include "model/Parallel.h"

namespace korvel {

namespace {
int computeThreads = 1;
}

void SetComputeThreads(int threads) { computeThreads = threads < 1 ? 1 : threads; }
int ComputeThreads() { return computeThreads; }

}  // namespace korvel
