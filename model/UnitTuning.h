// What the unit inspector shows of one unit beside its weights: its responses to the test
// spots and to the gratings. Computed from the weights on a private retina: the network's
// retinas, Activity and generator are never touched and no message is pumped.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "model/Constants.h"
#include "model/GratingMap.h"
#include "model/Korvelmodel.h"

namespace korvel {

// One unit's weights from a window of a sheet: rows × cols cells, row-major, cell (i, j)
// for sheet row firstRow + i and column firstCol + j; NaN marks a cell of the window that
// is no part of the group shown (the core in the ring's grid and the reverse).
struct WeightGrid {
    int firstRow = 0, firstCol = 0;
    int rows = 0, cols = 0;
    std::vector<double> values;
    double At(int i, int j) const { return values.at(static_cast<std::size_t>(i) * cols + j); }
};

// Unit (row, col)'s afferent window of the left (or right) eye: retina rows and columns
// AffFirst … AffLast.
WeightGrid AfferentGrid(const KORVEL& net, int row, int col, bool left);
// Its lateral window, LatFirst … LatLast: Lateral in the excitatory core (InCore), or
// Lateral in the inhibitory ring; the other part NaN.
WeightGrid LateralGrid(const KORVEL& net, int row, int col, bool core);

// Response of unit (row, col) to the test spot of angle k·π/24 (as a float, as the spot
// map paints it) centred on its retinal centre, right eye dark, afferent terms only:
// the response the spot map compares, summed in the same order and precision.
std::array<double, TestAngleCount> SpotTuning(const KORVEL& net, int row, int col);

// The grating amplitudes A_k(P*) of unit (row, col) at its preferred period P*
// (GratingMap.h), and P* itself.
struct GratingTuning {
    int period = GratingPeriods[0];
    std::array<double, TestAngleCount> amplitudes{};
};
GratingTuning GratingTuningOf(const KORVEL& net, int row, int col);

}  // namespace korvel
