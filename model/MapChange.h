// How much an orientation map changed between two measurements (its stability over
// training): the mean folded difference of the preferences, unit by unit.
#pragma once

#include "model/GratingMap.h"

namespace korvel {

struct MapChange {
    // Mean over the units responsive in both maps of min(d, 180° − d), d = |θ_a − θ_b| in
    // degrees: in [0, 90], 0 for identical maps, 45 for unrelated ones; nan without such
    // a unit. Summed in double, units row-major.
    double meanDifferenceDeg = 0;
    int units = 0;  // units responsive in both
};

// The change from map `a` to map `b`, unit by unit. Both must cover the same units (the
// same margin and side); otherwise std::invalid_argument is thrown.
MapChange OrientationMapChange(const GratingMap& a, const GratingMap& b);

}  // namespace korvel
