// Whether the kernels use AVX2 instructions: where the processor has them and they are
// allowed (FastKernels.h).
#include <atomic>

#include "FastKernels.h"
#include "LaneMath.h"

namespace korvel {

namespace {

// Cleared by AllowWideVectors(false).
std::atomic<bool> wideAllowed{true};

// Whether the processor has AVX2, asked once per process.
bool ProcessorHasWideVectors()
{
#if KORVEL_LANES_SSE2 && defined(__GNUC__)
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

}  // namespace

void AllowWideVectors(bool allow) { wideAllowed.store(allow, std::memory_order_relaxed); }

bool WideVectorsInUse() { return wideAllowed.load(std::memory_order_relaxed) && ProcessorHasWideVectors(); }

}  // namespace korvel
