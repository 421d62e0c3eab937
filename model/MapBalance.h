// Two measures of how an orientation map's units are spread, which its smoothness misses.
// A map whose units mostly share one orientation, or barely prefer any, has small
// differences between neighbours and so scores as very smooth: these say when a smooth map
// is a collapsed one.
#pragma once

#include <vector>

#include "model/GratingMap.h"

namespace korvel {

// A map is flagged biased when its orientation bias is over BiasedAbove, collapsed when its
// weak fraction is over CollapsedAbove; a unit is weak when its selectivity is under
// WeakSelectivity × the map's largest.
inline constexpr double BiasedAbove = 0.5;
inline constexpr double CollapsedAbove = 0.5;
inline constexpr double WeakSelectivity = 0.1;

// |Σ exp(2iθ)| / n over the n units marked counted, θ in radians, summed in order in
// double: 0 for orientations spread evenly, 1 when all share one; nan without a counted unit.
double OrientationBias(const std::vector<double>& angles, const std::vector<bool>& counted);

// The orientation bias of a grating map's responsive units.
double OrientationBias(const GratingMap& map);

// The fraction of the map's units (unresponsive ones included) whose selectivity is under
// WeakSelectivity × the largest; 1 when no unit is selective, nan for a map without units.
double WeakFraction(const GratingMap& map);

}  // namespace korvel
