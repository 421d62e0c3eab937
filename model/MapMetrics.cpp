/*
 * Summarises a map of test-angle indices by a histogram, the mean difference between neighbours
 * and a count of pinwheels. Indices form a ring of 24 steps, so the last two rest on Step, which
 * takes the shorter way round.
 */
#include "model/MapMetrics.h"

#include <cstdlib>

namespace korvel {

using korvel::TestAngleCount;

namespace {
// Δk reduced into −11 … 12: the shorter way round, a 90° jump counted as +12.
int Step(int from, int to)
{
    // % keeps the sign of its left operand, hence the second one: from 22 to 1, −21 becomes 3.
    const int d = ((to - from) % TestAngleCount + TestAngleCount) % TestAngleCount;
    return d > TestAngleCount / 2 ? d - TestAngleCount : d;
}
}  // namespace

int TestAngleIndex(float angle)
{
    for (int k = 0; k < TestAngleCount; ++k)
        if (korvel::TestAngle(k) == angle)
            return k;
    return -1;
}

MapMetrics ComputeMapMetrics(const std::vector<int>& k, int side, int unresponsive, int step)
{
    MapMetrics m;
    m.step = step;
    m.unresponsive = unresponsive;
    auto at = [&](int r, int c) { return k[static_cast<std::size_t>(r) * side + c]; };
    for (int value : k)
        if (value >= 0 && value < TestAngleCount)
            ++m.histogram[value];

    long differenceSum = 0;
    long pairs = 0;
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            if (c + 1 < side) {
                differenceSum += std::abs(Step(at(r, c), at(r, c + 1)));
                ++pairs;
            }
            if (r + 1 < side) {
                differenceSum += std::abs(Step(at(r, c), at(r + 1, c)));
                ++pairs;
            }
        }
    }
    // |Step| is min(|Δk|, 24 − |Δk|), and each index step is 7.5 degrees.
    m.smoothnessDeg = pairs ? 7.5 * static_cast<double>(differenceSum) / static_cast<double>(pairs) : 0.0;

    for (int r = 0; r + 1 < side; ++r) {
        for (int c = 0; c + 1 < side; ++c) {
            const int corners[4] = {at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r + 1, c)};
            int winding = 0;
            bool defined = true;
            for (int i = 0; i < 4; ++i) {
                const int d = Step(corners[i], corners[(i + 1) % 4]);
                // A jump of 12 is equally long both ways, so its sign is arbitrary and the square
                // cannot be judged.
                defined = defined && d != TestAngleCount / 2;
                winding += d;
            }
            // Steps round a closed square sum to a multiple of 24: corners 0, 6, 12, 18 give 6 + 6
            // + 6 + 6 = 24, a pinwheel.
            if (defined && std::abs(winding) == TestAngleCount)
                ++m.pinwheels;
        }
    }
    return m;
}

}  // namespace korvel
