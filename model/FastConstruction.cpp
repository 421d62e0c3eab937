// The fast construction kernel: drawing the initial weights.
//
// The draws themselves are the reference's (ReferenceDrawWeights): one generator, one
// order, so there is nothing to reorder. What costs the time is the memory: the network
// is one fresh allocation, and the first write to each of its pages traps into the
// operating system, one page at a time. Here the pages that the drawing will write are
// asked for in advance (FreshPages.h). This changes no value: every weight is written by
// the drawing afterwards.
#include <algorithm>
#include <cstdint>

#include "FastKernels.h"
#include "FreshPages.h"
#include "ReferenceKernels.h"
#include "UnitLanes.h"

using namespace lanes;

namespace {

// The pages that drawing the weights writes: both afferent sets (every unit's block holds
// window rows), the lateral window rows of every unit in LatInh and its core rows in LatExc.
void PopulateWeightPages(KORVEL& net)
{
    PopulatePages(&net.AffLeft[0][0][0][0], &net.AffLeft[N - 1][N - 1][R - 1][R - 1] + 1);
    PopulatePages(&net.AffRight[0][0][0][0], &net.AffRight[N - 1][N - 1][R - 1][R - 1] + 1);
    for (int r = 0; r < N; ++r) {
        for (int c = 0; c < N; ++c) {
            const int coreFirst = std::max(r - net.ExcRadius, net.LatFirst(r));
            const int coreLast = std::min(r + net.ExcRadius, net.LatLast(r));
            PopulatePages(&net.LatInh[r][c][net.LatFirst(r)][0], &net.LatInh[r][c][net.LatLast(r)][N - 1] + 1);
            PopulatePages(&net.LatExc[r][c][coreFirst][0], &net.LatExc[r][c][coreLast][N - 1] + 1);
        }
    }
}

}  // namespace

void FastDrawWeights(KORVEL& net)
{
    if (LayoutApplies(net))
        PopulateWeightPages(net);
    ReferenceDrawWeights(net);
}
