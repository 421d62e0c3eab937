/*
 * Reads one unit's weights out of the network as rectangular grids and computes its tuning to
 * spots and gratings. The grids copy the clipped windows cell by cell. Spot tuning paints each
 * test spot on a local retina and sums it through the unit's afferent weights, while grating
 * tuning picks one period's amplitudes from a full measurement.
 */
#include "model/UnitTuning.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "model/kernels/Spot.h"

namespace korvel {

WeightGrid AfferentGrid(const KORVEL& net, int row, int col, bool left)
{
    // The bounds are inclusive, hence the + 1: a window from 3 to 7 has 5 rows.
    WeightGrid grid{net.AffFirst(row), net.AffFirst(col), net.AffLast(row) - net.AffFirst(row) + 1,
                    net.AffLast(col) - net.AffFirst(col) + 1, {}};
    for (int i = net.AffFirst(row); i <= net.AffLast(row); ++i)
        for (int j = net.AffFirst(col); j <= net.AffLast(col); ++j)
            grid.values.push_back(left ? net.AffLeft[row][col][i][j] : net.AffRight[row][col][i][j]);
    return grid;
}

WeightGrid LateralGrid(const KORVEL& net, int row, int col, bool core)
{
    WeightGrid grid{net.LatFirst(row), net.LatFirst(col), net.LatLast(row) - net.LatFirst(row) + 1,
                    net.LatLast(col) - net.LatFirst(col) + 1, {}};
    for (int k = net.LatFirst(row); k <= net.LatLast(row); ++k)
        for (int l = net.LatFirst(col); l <= net.LatLast(col); ++l) {
            // Cells of the other group are filled with NaN, not skipped, so that values keeps rows
            // × cols entries and At(i, j) finds the right cell.
            const bool inCore = net.InCore(row, col, k, l);
            if (inCore != core)
                grid.values.push_back(std::nan(""));
            else
                grid.values.push_back(net.Lateral[row][col][k][l]);
        }
    return grid;
}

std::array<double, TestAngleCount> SpotTuning(const KORVEL& net, int row, int col)
{
    std::array<double, TestAngleCount> responses{};
    const int R = net.RetinaSize;
    std::vector<float> retina(static_cast<std::size_t>(R) * R);
    const int centreRow = net.RetinalCentre(row);
    const int centreCol = net.RetinalCentre(col);
    for (int k = 0; k < TestAngleCount; ++k) {
        // Rounded to float before the cosine and sine are taken: k = 12 gives the float nearest
        // π/2, whose cosine is about -4.4e-8.
        const float angle = static_cast<float>(k * std::numbers::pi / 24);
        const double cosAngle = std::cos(static_cast<double>(angle));
        const double sinAngle = std::sin(static_cast<double>(angle));
        for (int i = 0; i < R; ++i)
            for (int j = 0; j < R; ++j)
                retina[static_cast<std::size_t>(i) * R + j] =
                    SpotValue(i - centreRow, j - centreCol, cosAngle, sinAngle, net.SigmaLong, net.SigmaShort);
        // The right eye is dark: its term adds 0 to each partial sum, as the network's does.
        float s = 0.0f;
        for (int i = net.AffFirst(row); i <= net.AffLast(row); ++i)
            for (int j = net.AffFirst(col); j <= net.AffLast(col); ++j) {
                // Each term is computed in double and s rounded to float at once; a double
                // accumulator or another loop order could change the last bits.
                s = static_cast<float>(s + static_cast<double>(retina[static_cast<std::size_t>(i) * R + j]) *
                                               net.AffLeft[row][col][i][j]);
                // With an infinite or NaN weight this product is NaN and carries into s, so the
                // term is not idle.
                s = static_cast<float>(s + 0.0 * net.AffRight[row][col][i][j]);
            }
        responses[static_cast<std::size_t>(k)] = net.Sigmoid(s);
    }
    return responses;
}

GratingTuning GratingTuningOf(const KORVEL& net, int row, int col)
{
    const GratingAmplitudes amplitudes = MeasureGratingAmplitudes(net, row, col);
    const GratingResponse response = GratingResponseFromAmplitudes(amplitudes);
    GratingTuning tuning;
    tuning.period = response.period;
    // The response gives its period by value, so its index is looked up again here; without a
    // match the amplitudes would stay zero.
    for (int p = 0; p < GratingPeriodCount; ++p)
        if (GratingPeriods[static_cast<std::size_t>(p)] == response.period)
            tuning.amplitudes = amplitudes[static_cast<std::size_t>(p)];
    return tuning;
}

}  // namespace korvel
