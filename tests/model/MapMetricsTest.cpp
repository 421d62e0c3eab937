#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "model/MapMetrics.h"

using namespace korvel;

namespace {
constexpr double Pi = 3.141592653589793;
}

TEST(MapMetrics, TestAngleIndexKnowsExactlyTheMeasuredFloats)
{
    for (int k = 0; k < 24; ++k)
        EXPECT_EQ(TestAngleIndex(static_cast<float>(k * Pi / 24)), k);
    EXPECT_EQ(TestAngleIndex(0.1f), -1);
    EXPECT_EQ(TestAngleIndex(static_cast<float>(Pi)), -1);
}

TEST(MapMetrics, UniformMapIsSmoothAndHasNoPinwheel)
{
    const std::vector<int> map(36 * 36, 7);
    const MapMetrics m = ComputeMapMetrics(map, 36, 0, 123);
    EXPECT_EQ(m.step, 123);
    EXPECT_EQ(m.smoothnessDeg, 0.0);
    EXPECT_EQ(m.pinwheels, 0);
    EXPECT_EQ(m.histogram[7], 36 * 36);
}

TEST(MapMetrics, SmoothnessTakesTheShorterWayRound)
{
    // Δk = 23 is one index step (7.5°) the short way round.
    struct Case { int a, b; double degrees; };
    for (const Case& c : {Case{0, 23, 7.5}, Case{0, 12, 90.0}, Case{3, 9, 45.0}, Case{20, 2, 45.0}}) {
        const MapMetrics m = ComputeMapMetrics({c.a, c.b, c.a, c.b}, 2, 0, 0);
        // 2 × 2 map [a b; a b]: horizontal pairs differ, vertical pairs agree.
        EXPECT_DOUBLE_EQ(m.smoothnessDeg, c.degrees / 2) << c.a << " " << c.b;
    }
}

TEST(MapMetrics, CountsAFullTurnRoundASquare)
{
    // Round the square (0,0) → (0,1) → (1,1) → (1,0): 0, 6, 12, 18 winds by +24;
    // the reverse winds by −24; steps of 12 (a 90° jump) leave the winding undefined.
    struct Case { std::vector<int> map; int pinwheels; };
    const Case cases[] = {
        {{0, 6, 18, 12}, 1},   // row-major: (0,0)=0 (0,1)=6 (1,0)=18 (1,1)=12
        {{0, 18, 6, 12}, 1},   // the other sense
        {{0, 12, 0, 12}, 0},   // 90° jumps: undefined, not counted
        {{0, 5, 17, 11}, 1},   // uneven steps 5, 6, 6, 7: still one full turn
        {{0, 2, 5, 3}, 0},     // 0 → 2 → 3 → 5 → 0: winds by 0
        {{0, 11, 0, 11}, 0},   // +11 −11 +11 −11
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeMapMetrics(c.map, 2, 0, 0).pinwheels, c.pinwheels);
}

TEST(MapMetrics, RandomMapIsRough)
{
    std::mt19937 generator(5);
    std::vector<int> map(36 * 36);
    for (int& k : map)
        k = static_cast<int>(generator() % 24);
    const MapMetrics m = ComputeMapMetrics(map, 36, 3, 0);
    // Independent uniform indices: E[min(|Δ|, 24 − |Δ|)] = 6 steps = 45°.
    EXPECT_NEAR(m.smoothnessDeg, 45.0, 2.0);
    EXPECT_EQ(m.unresponsive, 3);
    int total = 0;
    for (int n : m.histogram)
        total += n;
    EXPECT_EQ(total, 36 * 36);
}
