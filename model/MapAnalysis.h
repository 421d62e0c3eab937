// Statistics of an orientation map held as angles in radians: the grating map's histogram,
// smoothness, selectivity and pinwheels, and for any map its hypercolumn size Λ and
// pinwheel density ρ. Units marked unresponsive are left out of every statistic.
// Single-threaded, in a fixed order: the same bytes in every run.
#pragma once

#include <array>
#include <vector>

#include "model/Constants.h"
#include "model/GratingMap.h"

namespace korvel {

struct GratingMapAnalysis {
    // Responsive units per bin k of width π/24 centred on k·π/24 (AngleBin).
    std::array<int, TestAngleCount> histogram{};
    // Mean circular difference min(|Δθ|, π − |Δθ|) of 4-neighbours both responsive,
    // degrees in [0, 90]; 0 without such a pair.
    double smoothnessDeg = 0;
    // Mean selectivity of the responsive units, [0, 1]; 0 without one.
    double meanSelectivity = 0;
    // 2 × 2 squares of responsive units with winding ±1 (PinwheelWindings).
    int pinwheels = 0;
    // Λ in units (HypercolumnSize) and ρ = pinwheels · Λ² / side² (PinwheelDensity); nan
    // when the map has no power away from wavevector 0.
    double hypercolumnSize = 0;
    double pinwheelDensity = 0;
    // Units whose Σ_k R_k is 0.
    int unresponsive = 0;
};

// Analysis of a grating map (GratingMap.h); z = exp(2i·preference) for Λ.
GratingMapAnalysis AnalyseGratingMap(const GratingMap& map);

// The histogram bin of an angle in radians: round(angle / (π/24)) modulo 24, a bin
// holding its lower edge; angles in [π − π/48, π) fall into bin 0.
int AngleBin(double angle);

// Winding number round(S / 2π) of each 2 × 2 square of a side × side map (angles in
// radians, row-major), (side − 1)² values row-major by the square's top-left unit. S sums
// the four differences of 2θ round (r, c) → (r, c + 1) → (r + 1, c + 1) → (r + 1, c) → (r, c),
// each wrapped into (−π, π]. +1 where 2θ turns as arg(column + i·row) does round a point
// inside, −1 the other way; 0 where a corner is unresponsive. A square holds a pinwheel
// where the value is ±1 (it is 2 only when all four steps are exactly π).
std::vector<int> PinwheelWindings(const std::vector<double>& angles, const std::vector<bool>& responsive, int side);

// The power |F(k)|² of z = exp(2iθ) at responsive units, 0 elsewhere, of a side × side
// map (angles in radians, row-major), F as in HypercolumnSize: side × side values, row-major
// by k_row then k_col, each component −⌊side/2⌋ … side − ⌊side/2⌋ − 1, so k = 0 lies at
// row and column ⌊side/2⌋. The one transform of the map; HypercolumnSize reads it.
std::vector<double> PowerSpectrum(const std::vector<double>& angles, const std::vector<bool>& responsive, int side);

// Hypercolumn size Λ = side / k̄ in units of a side × side map (angles in radians, row-major;
// z = exp(2iθ) at responsive units, 0 elsewhere). F is the 2-D discrete Fourier transform
// of z, taken directly (columns, then rows) from a table of exp(−2πi·m/side), and
// k̄ = Σ |k|·|F(k)|² / Σ |F(k)|² over the wavevectors k = (k_col, k_row) ≠ 0 with each
// component in −⌊side/2⌋ … side − ⌊side/2⌋ − 1. Exact for plane waves on integer
// wavevectors, biased low for others. nan where the power away from k = 0 is at most
// 1e-20 of the total (a uniform map, whose power there is only rounding; no responsive unit).
double HypercolumnSize(const std::vector<double>& angles, const std::vector<bool>& responsive, int side);

// Pinwheel density ρ = pinwheels · Λ² / side² (Λ in units); nan when Λ is.
double PinwheelDensity(int pinwheels, double hypercolumnSize, int side);

// Λ and ρ of a spot map (OrientationMap.h): its angles (as MeasureOrientationMap returned
// them), which of its units responded (ResponsiveUnits) and its pinwheel count as
// ComputeMapMetrics gives it.
struct MapScale {
    double hypercolumnSize = 0;
    double pinwheelDensity = 0;
};
MapScale SpotMapScale(const std::vector<float>& angles, const std::vector<bool>& responsive, int side, int pinwheels);

}  // namespace korvel
