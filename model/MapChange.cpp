/*
 * Compares two orientation maps unit by unit and averages the angle between their preferences over
 * the units responsive in both.
 */
#include "model/MapChange.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace korvel {

MapChange OrientationMapChange(const GratingMap& a, const GratingMap& b)
{
    // Units are paired by index, so equal indices must mean the same sheet position.
    if (a.margin != b.margin || a.side != b.side || a.units.size() != b.units.size())
        throw std::invalid_argument("OrientationMapChange: the two maps cover different units");
    MapChange change;
    double sum = 0;
    for (std::size_t i = 0; i < a.units.size(); ++i) {
        if (!a.units[i].responsive || !b.units[i].responsive)
            continue;
        const double d = std::abs(a.units[i].preference - b.units[i].preference) * (180 / std::numbers::pi);
        // Preferences of 10° and 170° give d = 160, counted as 20.
        sum += std::min(d, 180 - d);
        ++change.units;
    }
    change.meanDifferenceDeg = change.units ? sum / change.units : std::numeric_limits<double>::quiet_NaN();
    return change;
}

}  // namespace korvel
