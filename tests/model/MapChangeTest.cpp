// The change between two orientation maps, on a planted map and turned copies of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "model/MapChange.h"

using namespace korvel;

namespace {

constexpr double Pi = 3.141592653589793;
constexpr int Side = 36;

GratingMap Map(const std::vector<double>& preferences, const std::vector<bool>& responsive)
{
    GratingMap map;
    map.margin = 18;
    map.side = Side;
    for (std::size_t i = 0; i < preferences.size(); ++i) {
        GratingResponse unit;
        unit.preference = preferences[i];
        unit.responsive = responsive[i];
        map.units.push_back(unit);
    }
    return map;
}

}  // namespace

// A map against itself, against copies turned by δ (folded into [0°, 90°]), and with units
// that answer nothing in either map left out.
TEST(OrientationMapChange, OfAMapWithItselfAndTurnedCopies)
{
    std::mt19937 generator(5);
    std::uniform_real_distribution<double> angle(0.0, Pi);
    std::vector<double> preferences(Side * Side);
    for (double& p : preferences)
        p = angle(generator);
    std::vector<bool> responsive(Side * Side, true);
    for (std::size_t i = 0; i < responsive.size(); i += 7)
        responsive[i] = false;
    const GratingMap map = Map(preferences, responsive);
    const int both = static_cast<int>(std::count(responsive.begin(), responsive.end(), true));

    const MapChange same = OrientationMapChange(map, map);
    EXPECT_EQ(same.meanDifferenceDeg, 0.0);
    EXPECT_EQ(same.units, both);
    struct Case {
        double turnDeg, change;
    };
    for (const Case test : {Case{10, 10}, Case{30, 30}, Case{90, 90}, Case{120, 60}, Case{175, 5}}) {
        std::vector<double> turned;
        for (double p : preferences)
            turned.push_back(std::fmod(p + test.turnDeg * Pi / 180, Pi));
        // Units unresponsive in the turned map only are left out too.
        std::vector<bool> otherResponsive(Side * Side, true);
        otherResponsive[3] = false;
        const MapChange change = OrientationMapChange(map, Map(turned, otherResponsive));
        EXPECT_NEAR(change.meanDifferenceDeg, test.change, 1e-9) << test.turnDeg;
        EXPECT_EQ(change.units, both - 1) << test.turnDeg;
    }
    GratingMap smaller = map;
    smaller.side = 35;
    smaller.units.resize(35 * 35);
    EXPECT_THROW(OrientationMapChange(map, smaller), std::invalid_argument);
}
