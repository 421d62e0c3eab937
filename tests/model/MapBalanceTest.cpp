// The orientation bias and weak fraction of a map, against values worked out by hand.
#include "model/MapBalance.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <numbers>

namespace korvel {
namespace {

using std::numbers::pi;

struct BiasCase {
    const char* name;
    std::vector<double> angles;
    std::vector<bool> counted;
    double bias;
};

TEST(MapBalance, OrientationBiasOfMapsWorkedOutByHand)
{
    const BiasCase cases[] = {
        {"0 and 90 degrees cancel", {0, pi / 2, 0, pi / 2}, {true, true, true, true}, 0},
        {"three angles 60 degrees apart cancel", {0, pi / 3, 2 * pi / 3}, {true, true, true}, 0},
        {"all at 45 degrees", {pi / 4, pi / 4, pi / 4}, {true, true, true}, 1},
        // 0° and 179.9° are one orientation: the bias doubles angles.
        {"0 and just under 180 degrees agree", {0, pi - 1e-9}, {true, true}, 1},
        // Two of three at 0°, one at 90°: |2 − 1| / 3.
        {"two against one", {0, 0, pi / 2}, {true, true, true}, 1.0 / 3},
        // The unit left out would cancel the others.
        {"uncounted units left out", {0, pi / 2, 0}, {true, false, true}, 1},
    };
    for (const BiasCase& c : cases)
        EXPECT_NEAR(OrientationBias(c.angles, c.counted), c.bias, 1e-12) << c.name;
    EXPECT_TRUE(std::isnan(OrientationBias({0.5}, {false})));
}

GratingMap MapOf(const std::vector<GratingResponse>& units)
{
    GratingMap map;
    map.side = 2;
    map.units = units;
    return map;
}

TEST(MapBalance, WeakFractionCountsUnitsUnderATenthOfTheLargestSelectivity)
{
    // 0.05 is under a tenth of 0.6, exactly a tenth (0.06) is not weak, unresponsive units are.
    const GratingMap map = MapOf({{0, 0.6, 6, true}, {0, 0.05, 6, true}, {0, 0.06, 6, true}, {0, 0, 6, false}});
    EXPECT_DOUBLE_EQ(WeakFraction(map), 0.5);
    EXPECT_EQ(WeakFraction(MapOf({{0, 0, 6, false}, {0, 0, 6, false}})), 1.0);
}

TEST(MapBalance, GratingMapBiasCountsOnlyResponsiveUnits)
{
    const GratingMap map = MapOf({{0, 0.5, 6, true}, {pi / 2, 0.5, 6, true}, {0, 0, 6, false}, {0, 0, 6, false}});
    EXPECT_NEAR(OrientationBias(map), 0, 1e-12);
}

}  // namespace
}  // namespace korvel
