#include "model/OcularDominance.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Spot.h"

namespace korvel {

namespace {
// The afferent net input of unit (row, col) with `left` and `right` as the retinas.
float AfferentInput(const KORVEL& net, const float (&left)[KORVEL::R][KORVEL::R],
                    const float (&right)[KORVEL::R][KORVEL::R], int row, int col)
{
    float s = 0.0f;
    for (int i = net.AffFirst(row); i <= net.AffLast(row); ++i) {
        for (int j = net.AffFirst(col); j <= net.AffLast(col); ++j) {
            s = static_cast<float>(s + static_cast<double>(left[i][j]) * net.AffLeft[row][col][i][j]);
            s = static_cast<float>(s + static_cast<double>(right[i][j]) * net.AffRight[row][col][i][j]);
        }
    }
    return s;
}
}  // namespace

std::vector<double> MeasureOcularDominance(const KORVEL& net, int margin)
{
    static float dark[KORVEL::R][KORVEL::R];  // all zero, never written
    float spot[KORVEL::R][KORVEL::R];
    std::vector<double> values;
    for (int r = margin; r < net.CortexSize - margin; ++r) {
        for (int c = margin; c < net.CortexSize - margin; ++c) {
            const int centreRow = net.RetinalCentre(r), centreCol = net.RetinalCentre(c);
            float largestLeft = -std::numeric_limits<float>::infinity();
            float largestRight = largestLeft;
            for (int k = 0; k < TestAngleCount; ++k) {
                const double cosAngle = std::cos(static_cast<double>(TestAngle(k)));
                const double sinAngle = std::sin(static_cast<double>(TestAngle(k)));
                // Only the unit's afferent window is read: the rest of `spot` may be stale.
                for (int i = net.AffFirst(r); i <= net.AffLast(r); ++i)
                    for (int j = net.AffFirst(c); j <= net.AffLast(c); ++j)
                        spot[i][j] = SpotValue(i - centreRow, j - centreCol, cosAngle, sinAngle, net.SigmaLong,
                                               net.SigmaShort);
                largestLeft = std::max(largestLeft, AfferentInput(net, spot, dark, r, c));
                largestRight = std::max(largestRight, AfferentInput(net, dark, spot, r, c));
            }
            const double sum = static_cast<double>(largestRight) + largestLeft;
            values.push_back(sum > 0 ? (static_cast<double>(largestRight) - largestLeft) / sum : 0.0);
        }
    }
    return values;
}

OcularDominanceSummary SummariseOcularDominance(const std::vector<double>& values)
{
    OcularDominanceSummary summary;
    if (values.empty())
        return summary;
    double sum = 0;
    for (double v : values)
        sum += v;
    summary.mean = sum / static_cast<double>(values.size());
    double squares = 0;
    for (double v : values)
        squares += (v - summary.mean) * (v - summary.mean);
    summary.sd = std::sqrt(squares / static_cast<double>(values.size()));
    return summary;
}

std::array<int, OcularDominanceBins> OcularDominanceHistogram(const std::vector<double>& values)
{
    std::array<int, OcularDominanceBins> counts{};
    for (double v : values) {
        if (!(v >= -1.0 && v <= 1.0))
            continue;
        // The bin from (v + 1) / 0.1 in exact steps: 10·v + 10 is exact for the bin edges.
        const int bin = std::min(static_cast<int>(std::floor(v * 10.0 + 10.0)), OcularDominanceBins - 1);
        ++counts[bin];
    }
    return counts;
}

}  // namespace korvel
