/*
 * Measures how evenly a map's orientations are spread and how many of its units are weakly
 * selective. The grating map overload of OrientationBias only gathers angles and flags for the
 * vector one. Applying the flagging limits is left to the caller.
 */
#include "model/MapBalance.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvel {

double OrientationBias(const std::vector<double>& angles, const std::vector<bool>& counted)
{
    double re = 0, im = 0;
    int n = 0;
    for (std::size_t i = 0; i < angles.size(); ++i) {
        if (!counted[i])
            continue;
        // Doubling makes perpendicular orientations cancel: 0° and 90° give bias 0, while 0° and
        // 45° give √2 / 2, about 0.71.
        re += std::cos(2 * angles[i]);
        im += std::sin(2 * angles[i]);
        ++n;
    }
    return n ? std::sqrt(re * re + im * im) / n : std::numeric_limits<double>::quiet_NaN();
}

double OrientationBias(const GratingMap& map)
{
    std::vector<double> angles;
    std::vector<bool> responsive;
    for (const GratingResponse& unit : map.units) {
        angles.push_back(unit.preference);
        responsive.push_back(unit.responsive);
    }
    return OrientationBias(angles, responsive);
}

double WeakFraction(const GratingMap& map)
{
    if (map.units.empty())
        return std::numeric_limits<double>::quiet_NaN();
    double largest = 0;
    for (const GratingResponse& unit : map.units)
        largest = std::max(largest, unit.selectivity);
    const auto weak = std::count_if(map.units.begin(), map.units.end(), [&](const GratingResponse& unit) {
        // With a largest selectivity of 0.8, units under 0.08 are weak. If it is 0, nothing is
        // below the limit, so the first test counts every unit.
        return largest == 0 || unit.selectivity < WeakSelectivity * largest;
    });
    return static_cast<double>(weak) / static_cast<double>(map.units.size());
}

}  // namespace korvel
