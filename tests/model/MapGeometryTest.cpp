// The crossing of orientation and ocular dominance gradients and the ocular dominance
// period, on planted maps whose answers are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "model/MapGeometry.h"

using namespace korvel;

namespace {

constexpr double Pi = 3.141592653589793;
constexpr int Side = 36;

std::vector<double> Field(const std::function<double(int r, int c)>& value)
{
    std::vector<double> field;
    for (int r = 0; r < Side; ++r)
        for (int c = 0; c < Side; ++c)
            field.push_back(value(r, c));
    return field;
}

const std::vector<bool> AllResponsive(Side * Side, true);

}  // namespace

// Orientation changing along x only, ocular dominance along x, along y or along the
// diagonal: every counted unit crosses at 0°, 90° or 45°. Both gradients grow away from
// a corner, so the units above both medians exist.
TEST(GradientCrossing, PlantedGradientsCrossAtTheirAngle)
{
    const std::vector<double> angles = Field([](int, int c) { return 0.002 * c * c; });
    struct Case {
        const char* name;
        std::function<double(int r, int c)> ocular;
        double angle;
        int bin;
    };
    const Case cases[] = {
        {"parallel", [](int, int c) { return 0.0005 * c * c; }, 0.0, 0},
        {"perpendicular", [](int r, int) { return 0.0005 * r * r; }, 90.0, 8},
        {"diagonal", [](int r, int c) { return 0.0005 * (r + c) * (r + c); }, 45.0, 4},
    };
    for (const Case& test : cases) {
        const GradientCrossing crossing = OrientationOcularCrossing(angles, AllResponsive, Field(test.ocular), Side);
        EXPECT_GT(crossing.units, 100) << test.name;
        EXPECT_NEAR(crossing.meanAngleDeg, test.angle, 1e-9) << test.name;
        EXPECT_EQ(crossing.fraction[static_cast<std::size_t>(test.bin)], 1.0) << test.name;
    }
}

// Which units count: interior units with all four neighbours responsive whose two
// gradient magnitudes are both strictly above their medians.
TEST(GradientCrossing, CountsTheUnitsAboveBothMedians)
{
    // |∇θ| grows with the column, |∇OD| with the row: counted where both exceed the median.
    const std::vector<double> angles = Field([](int, int c) { return 0.002 * c * c; });
    const std::vector<double> ocular = Field([](int r, int) { return 0.0005 * r * r; });
    std::vector<bool> responsive = AllResponsive;
    responsive[5 * Side + 30] = false;  // takes out (5, 30) and its four neighbours
    int expected = 0;
    std::vector<std::pair<int, int>> units;
    for (int r = 1; r < Side - 1; ++r)
        for (int c = 1; c < Side - 1; ++c) {
            const bool hole = (r == 5 && std::abs(c - 30) <= 1) || (c == 30 && std::abs(r - 5) <= 1);
            if (hole)
                continue;
            units.emplace_back(r, c);
        }
    // With the gradients monotone in c and in r, "above the median" means a column or row
    // beyond the middle one of the remaining units'.
    auto medianOf = [](std::vector<int> v) {
        std::sort(v.begin(), v.end());
        const std::size_t h = v.size() / 2;
        return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2.0;
    };
    std::vector<int> cols, rows;
    for (const auto& [r, c] : units) {
        rows.push_back(r);
        cols.push_back(c);
    }
    const double colMedian = medianOf(cols), rowMedian = medianOf(rows);
    for (const auto& [r, c] : units)
        expected += c > colMedian && r > rowMedian;
    const GradientCrossing crossing = OrientationOcularCrossing(angles, responsive, ocular, Side);
    EXPECT_EQ(crossing.units, expected);
    EXPECT_NEAR(crossing.meanAngleDeg, 90.0, 1e-9);
}

// Unrelated maps cross at 45° on average; equal gradient magnitudes everywhere (a uniform
// orientation map, ocular dominance rising by exactly 0.25 a row) leave no unit above both
// medians.
TEST(GradientCrossing, UnrelatedMapsAndEqualMagnitudes)
{
    std::mt19937 generator(3);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const std::vector<double> angles = Field([&](int, int) { return Pi * uniform(generator); });
    const std::vector<double> ocular = Field([&](int, int) { return 2 * uniform(generator) - 1; });
    const GradientCrossing unrelated = OrientationOcularCrossing(angles, AllResponsive, ocular, Side);
    // About a quarter of the 34² interior units; the angle uniform on [0°, 90°] has SD 26°.
    ASSERT_GT(unrelated.units, 200);
    EXPECT_NEAR(unrelated.meanAngleDeg, 45.0, 4 * 26 / std::sqrt(unrelated.units));

    const GradientCrossing none = OrientationOcularCrossing(Field([](int, int) { return 0.7; }), AllResponsive,
                                                            Field([](int r, int) { return 0.25 * r - 4; }), Side);
    EXPECT_EQ(none.units, 0);
    EXPECT_TRUE(std::isnan(none.meanAngleDeg));
}

// Plane waves on integer wavevectors give side / |k|; a mixture gives side over the
// power-weighted mean of |k|, written out here; a uniform map has no period.
TEST(OcularDominancePeriod, FromThePowerSpectrum)
{
    const double w = 2 * Pi / Side;
    struct Case {
        const char* name;
        std::function<double(int r, int c)> ocular;
        double period;
    };
    // cos(w·2x) + 0.5·cos(w·6y): power 4 at |k| = 2 and 1 at |k| = 6 (each at ±k), so
    // k̄ = (2·4 + 6·1) / 5 = 2.8.
    const Case cases[] = {
        {"along x, k = 3", [&](int, int c) { return 0.3 + 0.6 * std::cos(w * 3 * c); }, Side / 3.0},
        {"diagonal, k = (3, 4)", [&](int r, int c) { return std::sin(w * (3 * c + 4 * r)); }, Side / 5.0},
        {"two waves", [&](int r, int c) { return std::cos(w * 2 * c) + 0.5 * std::cos(w * 6 * r); }, Side / 2.8},
    };
    for (const Case& test : cases)
        EXPECT_NEAR(OcularDominancePeriod(Field(test.ocular), Side), test.period, 1e-9) << test.name;
    EXPECT_TRUE(std::isnan(OcularDominancePeriod(Field([](int, int) { return 0.4; }), Side)));
}
