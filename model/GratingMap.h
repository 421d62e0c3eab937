// The grating map of a network: each unit's response to drifting sine gratings, read
// from its left afferent weights alone. Unlike the spot map (OrientationMap.h) it paints
// nothing: no retina, activity sheet or generator is touched and no message is pumped.
//
// The gratings see the unit's window less a smooth surface that follows its border
// (WindowLessBorderSurface): u = w − s. Without it a window's mean level would reach the
// gratings through the square window's side lobes along the rows and columns, and weights
// without any structure (the random weights of a new network) would prefer 0° and 90°.
//
// For test angle θ_k = k·π/24 (k = 0 … 23, in double, never rounded to float) and period
// P in GratingPeriods, the unit's complex response is
//     Z_k(P) = Σ u[a][b] · exp(i · 2π/P · (a·sin θ_k + b·cos θ_k))
// over its window at absolute retina rows a and columns b, rows ascending, then columns
// ascending, in double; A_k(P) = |Z_k(P)|. The grating's bars run along (cos θ, −sin θ)
// in (row, column), the long axis of PaintInput's spot at angle θ. A_k(P) does not change
// when a field whose border cells are 0 shifts within the window while they stay 0: it
// reads a field's shape, not its place.
#pragma once

#include <array>
#include <vector>

#include "model/Constants.h"
#include "model/Korvelmodel.h"

namespace korvel {

// Grating periods, retina cells, ascending.
inline constexpr int GratingPeriodCount = 4;
inline constexpr std::array<int, GratingPeriodCount> GratingPeriods{4, 6, 8, 12};

// A_k(P) of one unit: [period index p of GratingPeriods][test angle index k].
using GratingAmplitudes = std::array<std::array<double, TestAngleCount>, GratingPeriodCount>;

struct GratingResponse {
    double preference = 0;   // radians in [0, π); 0 when unresponsive or selectivity < 1e-12
    double selectivity = 0;  // |V| / Σ_k R_k in [0, 1]; 0 when unresponsive
    int period = GratingPeriods[0];  // P*, retina cells (the smallest period when unresponsive)
    bool responsive = false;         // Σ_k R_k > 0
};

// A side × side map of the units margin … CortexSize − margin − 1, row-major.
struct GratingMap {
    int margin = DefaultMapMargin;
    int side = DefaultMapSide;
    std::vector<GratingResponse> units;

    // The response of sheet unit (row, col), absolute sheet coordinates inside the map.
    const GratingResponse& At(int row, int col) const
    {
        return units[static_cast<std::size_t>(row - margin) * static_cast<std::size_t>(side) +
                     static_cast<std::size_t>(col - margin)];
    }
};

// The left window w of unit (row, col) less its border surface s, row-major over the
// window (AffFirst … AffLast in both directions), in double. The border cells, taken in a
// loop of L cells clockwise from the top-left one, get the level: the mean of the near
// half of the loop, the 2·⌊L/4⌋ + 1 loop cells centred on each (25 of the 48 of a 13 × 13
// window), summed in loop order. Inside, s is the discrete harmonic surface with those
// border values: every interior cell the mean of its four neighbours. That surface is a
// linear map of the levels, the same for every window of one shape: it is solved once per
// shape by Gaussian elimination, and each interior cell is then Σ_q weight_q · level_q in
// loop order. The border mean c is taken off first and s is built
// from w − c, so a constant window gives exactly 0 and a field whose border cells are 0
// is left as it is. A window with fewer than three rows or columns has no interior and
// only loses c.
std::vector<double> WindowLessBorderSurface(const KORVEL& net, int row, int col);

// A_k(P) of unit (row, col), each ≥ 0, from Z_k(P) over WindowLessBorderSurface as above;
// |Z| is taken as sqrt(re² + im²). The phase 2π/P · (a·sin θ_k + b·cos θ_k) is evaluated
// in double as (2π / P) · (a·sin θ_k + b·cos θ_k) with θ_k = (k·π) / 24. Reads the
// receptive field (ReceptiveFieldWeight).
GratingAmplitudes MeasureGratingAmplitudes(const KORVEL& net, int row, int col);

// The response the amplitudes give: P* = the period with the largest max_k A_k(P) (the
// smaller on a tie), R_k = A_k(P*), V = Σ_k R_k · exp(2iθ_k) summed k ascending;
// selectivity = |V| / Σ_k R_k (a rounded value above 1 is held at 1), preference =
// arg(V)/2 in [0, π). A unit with Σ_k R_k = 0 is unresponsive.
GratingResponse GratingResponseFromAmplitudes(const GratingAmplitudes& amplitudes);

// GratingResponseFromAmplitudes(MeasureGratingAmplitudes(net, row, col)).
GratingResponse MeasureGratingResponse(const KORVEL& net, int row, int col);

// The grating response of every unit at least `margin` rows and columns from the
// sheet's borders, rows then columns ascending, on ComputeThreads() threads (Parallel.h);
// the same bytes whatever their number.
GratingMap MeasureGratingMap(const KORVEL& net, int margin = DefaultMapMargin);

// The grating response of every unit of the sheet (margin 0, CortexSize × CortexSize):
// what the lateral-wiring analysis needs for sources outside the map. Reads the receptive
// field (ReceptiveFieldWeight).
GratingMap MeasureSheetGratingMap(const KORVEL& net);

// The units margin … side − margin − 1 of `sheet` (a map of margin 0) in both directions:
// what MeasureGratingMap(net, margin) gives, without measuring them again.
GratingMap InnerGratingMap(const GratingMap& sheet, int margin);

}  // namespace korvel
