// The fast construction kernel: drawing the initial weights.
//
// The draws are the reference's (ReferenceDrawWeights): one generator, one order. But how
// far each unit's draws reach into the sequence is known before any weight is computed: a
// unit draws two integers per afferent position (left, then right) and one Gauss per
// lateral position, and a Gauss takes pairs of integers until one passes the polar test,
// which needs nothing but the pair. So with more than one thread the calling thread first
// walks the sequence unit by unit (RandomStream::SkipGauss: no logarithm, no weight
// written), noting where each unit's draws begin; then the threads draw their rows' units
// from those states with the generator's own code (RandomStream), which gives the same
// values from the same state, and the generator is left where the walk ended. The walk
// pumps once per unit, as the reference does, reading the generator after each pump.
#include <cmath>
#include <cstdint>
#include <vector>

#include "FastKernels.h"
#include "model/Parallel.h"
#include "ReferenceKernels.h"
#include "ThreadPool.h"

namespace korvel {

namespace {
// The generator's state at the start of each unit's draws, units row by row; the
// generator is left after the last unit's draws.
std::vector<std::uint32_t> WalkDraws(const KORVEL& net)
{
    const int n = net.CortexSize;
    std::vector<std::uint32_t> starts(static_cast<std::size_t>(n) * n);
    for (int r = 0; r < net.CortexSize; ++r) {
        for (int c = 0; c < net.CortexSize; ++c) {
            PumpMessages();
            RandomStream stream(RandomState());
            starts[static_cast<std::size_t>(r) * n + c] = stream.State();
            const int afferent = (net.AffLast(r) - net.AffFirst(r) + 1) * (net.AffLast(c) - net.AffFirst(c) + 1);
            for (int i = 0; i < 2 * afferent; ++i)
                stream.Integer();
            const int lateral = (net.LatLast(r) - net.LatFirst(r) + 1) * (net.LatLast(c) - net.LatFirst(c) + 1);
            for (int i = 0; i < lateral; ++i)
                stream.SkipGauss();
            SetRandomState(stream.State());
        }
    }
    return starts;
}

// Unit (r, c)'s weights from `stream`, in ReferenceDrawWeights' order and arithmetic.
void DrawUnit(KORVEL& net, RandomStream& stream, int r, int c)
{
    const float coreDeviation = static_cast<float>(std::sqrt(15.0) * 0.01);
    const float ringDeviation = static_cast<float>(std::sqrt(100.0) * 0.01);
    for (int a = net.AffFirst(r); a <= net.AffLast(r); ++a) {
        for (int b = net.AffFirst(c); b <= net.AffLast(c); ++b) {
            net.AffLeft[r][c][a][b] = static_cast<float>(stream.Uniform() * 0.01);
            net.AffRight[r][c][a][b] = static_cast<float>(stream.Uniform() * 0.01);
        }
    }
    for (int k = net.LatFirst(r); k <= net.LatLast(r); ++k) {
        for (int l = net.LatFirst(c); l <= net.LatLast(c); ++l) {
            if (net.InCore(r, c, k, l))
                net.Lateral[r][c][k][l] = stream.Gauss(0.0f, coreDeviation);
            else
                net.Lateral[r][c][k][l] = stream.Gauss(0.0f, ringDeviation);
        }
    }
}
}  // namespace

void FastDrawWeights(KORVEL& net)
{
    const int threads = ComputeThreads();
    if (threads == 1 && PumpNeedsReferenceKernels()) {
        ReferenceDrawWeights(net);
        return;
    }
    if (threads == 1) {
        // Without a pump hook the pumps do nothing: one stream draws every unit.
        RandomStream stream(RandomState());
        for (int r = 0; r < net.CortexSize; ++r) {
            for (int c = 0; c < net.CortexSize; ++c)
                DrawUnit(net, stream, r, c);
        }
        SetRandomState(stream.State());
        return;
    }
    const std::vector<std::uint32_t> starts = WalkDraws(net);
    SharedRows rows(net.CortexSize);
    RunParts(threads, [&](int) {
        rows.Take([&](int r) {
            for (int c = 0; c < net.CortexSize; ++c) {
                RandomStream stream(starts[static_cast<std::size_t>(r) * net.CortexSize + c]);
                DrawUnit(net, stream, r, c);
            }
        });
    });
}

}  // namespace korvel
