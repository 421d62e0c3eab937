// How the orientation map and the ocular dominance map lie against each other: the angle
// at which their gradients cross, and the ocular dominance map's own period. Maps are
// side × side, row-major (row r, column c at r·side + c); x runs along columns, y along
// rows. Single-threaded, in a fixed order: the same bytes in every run.
#pragma once

#include <array>
#include <vector>

namespace korvel {

// Bins of the crossing angle: CrossingBins bins of 10° over [0°, 90°].
inline constexpr int CrossingBins = 9;

struct GradientCrossing {
    // Counted units per bin ⌊φ / 10⌋ (bin 8 also φ = 90°), as fractions of `units`; all 0
    // when none is counted.
    std::array<double, CrossingBins> fraction{};
    // Mean crossing angle, degrees in [0, 90]: 45 when the maps are unrelated, 0 when
    // their gradients run parallel, 90 when they cross at right angles; nan when no unit
    // is counted.
    double meanAngleDeg = 0;
    // Units counted: interior units whose gradient magnitudes both exceed their medians.
    int units = 0;
};

// At each interior unit (rows and columns 1 … side − 2: the units with both neighbours
// along each axis) whose four neighbours and itself are responsive, the orientation
// gradient from z = exp(2iθ): ∂θ = Im(conj(z) · ∂z) / 2 with ∂z the central difference
// (z(next) − z(previous)) / 2 along x and along y, and the ocular dominance gradient by
// the same central differences of OD. The median of each gradient's magnitude is taken
// over those units (the mean of the middle two for an even count); a unit is counted
// where both magnitudes are strictly above their medians. φ = atan2(|g_θ × g_OD|,
// |g_θ · g_OD|) in degrees: the angle between the two gradients' lines, in [0°, 90°].
// `angles` in radians; `responsive` marks units with a preference (ocular dominance is
// taken to be defined everywhere).
GradientCrossing OrientationOcularCrossing(const std::vector<double>& angles, const std::vector<bool>& responsive,
                                           const std::vector<double>& ocularDominance, int side);

// Period of the ocular dominance map in units: side / k̄, with k̄ the power-weighted mean
// wavevector length of its 2-D discrete Fourier transform, as HypercolumnSize computes Λ
// for orientation (MapAnalysis.h) but of the OD values themselves: F(k) = Σ OD(x, y) ·
// exp(−2πi·(k_col·x + k_row·y)/side), k̄ = Σ |k|·|F(k)|² / Σ |F(k)|² over k ≠ 0 with each
// component in −⌊side/2⌋ … side − ⌊side/2⌋ − 1. The map's mean lies at k = 0 alone and
// does not count. nan where the power away from k = 0 is at most 1e-20 of the total, or
// for an all-zero map.
double OcularDominancePeriod(const std::vector<double>& ocularDominance, int side);

}  // namespace korvel
