// The grating map of a network: each unit's response to drifting sine gratings, read
// from its left afferent weights alone. Unlike the spot map (OrientationMap.h) it paints
// nothing: no retina, activity sheet or generator is touched and no message is pumped.
//
// For test angle θ_k = k·π/24 (k = 0 … 23, in double, never rounded to float) and period
// P in GratingPeriods, the unit's complex response is
//     Z_k(P) = Σ AffLeft[r][c][a][b] · exp(i · 2π/P · (a·sin θ_k + b·cos θ_k))
// over its window at absolute retina rows a and columns b, rows ascending, then columns
// ascending, in double; A_k(P) = |Z_k(P)|. The grating's bars run along (cos θ, −sin θ)
// in (row, column), the long axis of PaintInput's spot at angle θ. A_k(P) does not change
// when the weights shift within the window: it reads a field's shape, not its place.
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
};

// A_k(P) of unit (row, col), each ≥ 0, from Z_k(P) as above; |Z| is taken as
// sqrt(re² + im²). The phase 2π/P · (a·sin θ_k + b·cos θ_k) is evaluated in double as
// (2π / P) · (a·sin θ_k + b·cos θ_k) with θ_k = (k·π) / 24. Reads AffLeft only.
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

}  // namespace korvel
