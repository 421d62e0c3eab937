// The fast ocular dominance measurement (MeasureOcularDominance, OcularDominance.h).
//
// Why it equals the reference (ReferenceLargestInputs, ReferenceOcularDominance):
//
// - Test spots: as in FastMeasurement.cpp, one table (TestSpots, Spot.h) holds every spot
//   value that a unit's window reads, bit for bit the values the reference paints.
// - The 48 sums of a unit side by side: for each eye and test angle, the reference's chain
//   s = float(s + x·w), term by term in the window's order. The chains are independent,
//   so they run as lanes of one loop, both eyes in the same sweep over the window.
// - The dark eye's terms: at every position the reference also adds 0·w for the dark eye
//   (the right term after each left one, the left term before each right one). For a
//   finite weight that is a zero, and adding a zero changes a sum at most in the sign of
//   a zero (x + ±0 is x for any x ≠ 0), which nothing after it shows: a later non-zero
//   term gives the same sum either way; the largest sum is chosen by comparisons that
//   hold −0 and +0 equal; and (R − L) / (R + L) is the same double for either zero of L
//   or R (where both are zero, R + L ≤ 0 gives 0; where one is, it drops out exactly).
//   So the kernel leaves them out for a unit whose window weights are all finite; a unit
//   with one that is not (its dark terms are NaN there) is left to the reference.
// - The largest sums are chosen, and the value computed, as the reference does: std::max
//   in ascending angle order, then OcularDominanceValue.
// - Units are independent of each other: map rows are handed out to the threads, each
//   unit's value written to its own place, so the result does not depend on the threads.
#include <algorithm>
#include <limits>

#include "FastKernels.h"
#include "model/Parallel.h"
#include "ReferenceKernels.h"
#include "Spot.h"
#include "ThreadPool.h"
#include "UnitLanes.h"

namespace korvel {

namespace {
constexpr int Blocks = TestAngleCount / lanes::BlockLanes;
static_assert(TestAngleCount % lanes::BlockLanes == 0, "the test angles fill blocks of lanes");

bool WindowFinite(const KORVEL& net, int row, int col)
{
    const int colFirst = net.AffFirst(col), width = net.AffLast(col) - colFirst + 1;
    bool finite = true;
    for (int a = net.AffFirst(row); a <= net.AffLast(row); ++a)
        finite &= lanes::AllFinite(&net.AffLeft[row][col][a][colFirst], width) &&
                  lanes::AllFinite(&net.AffRight[row][col][a][colFirst], width);
    return finite;
}

EyeInputs LargestInputs(const KORVEL& net, const TestSpots& spots, int row, int col)
{
    if (!WindowFinite(net, row, col))
        return ReferenceLargestInputs(net, row, col);
    const int centreRow = net.RetinalCentre(row), centreCol = net.RetinalCentre(col);
    const int rowFirst = net.AffFirst(row), rowLast = net.AffLast(row);
    const int colFirst = net.AffFirst(col), colLast = net.AffLast(col);
    lanes::Floats4 left[Blocks], right[Blocks];
    for (int q = 0; q < Blocks; ++q)
        left[q] = right[q] = lanes::ZeroFloats();
    for (int a = rowFirst; a <= rowLast; ++a) {
        for (int b = colFirst; b <= colLast; ++b) {
            const double* x = spots.At(a - centreRow, b - centreCol);
            const lanes::Doubles4 wLeft = lanes::Broadcast(net.AffLeft[row][col][a][b]);
            const lanes::Doubles4 wRight = lanes::Broadcast(net.AffRight[row][col][a][b]);
            for (int q = 0; q < Blocks; ++q) {
                const lanes::Doubles4 spot = lanes::LoadDoubles(x + lanes::BlockLanes * q);
                left[q] = lanes::Round(lanes::Add(lanes::Widen(left[q]), lanes::Mul(spot, wLeft)));
                right[q] = lanes::Round(lanes::Add(lanes::Widen(right[q]), lanes::Mul(spot, wRight)));
            }
        }
    }
    float leftSums[TestAngleCount], rightSums[TestAngleCount];
    for (int q = 0; q < Blocks; ++q) {
        lanes::StoreFloats(&leftSums[lanes::BlockLanes * q], left[q]);
        lanes::StoreFloats(&rightSums[lanes::BlockLanes * q], right[q]);
    }
    EyeInputs largest{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (int k = 0; k < TestAngleCount; ++k) {
        largest.left = std::max(largest.left, leftSums[k]);
        largest.right = std::max(largest.right, rightSums[k]);
    }
    return largest;
}
}  // namespace

std::vector<double> FastOcularDominance(const KORVEL& net, int margin)
{
    const int first = margin;
    const int end = net.CortexSize - margin;  // one past the last measured row and column
    if (first >= end)
        return {};
    const int side = end - first;
    std::vector<double> values(static_cast<std::size_t>(side) * side);
    const TestSpots spots(net);
    SharedRows rows(side);
    RunParts(std::min(ComputeThreads(), side), [&](int) {
        rows.Take([&](int row) {
            for (int c = 0; c < side; ++c)
                values[static_cast<std::size_t>(row) * side + c] =
                    OcularDominanceValue(LargestInputs(net, spots, first + row, first + c));
        });
    });
    return values;
}

}  // namespace korvel
