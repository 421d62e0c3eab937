// The shape of a unit's receptive field: centre, long axis and elongation of the positive
// part of its left window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

#include "model/ReceptiveFieldShape.h"
#include "support/TestSupport.h"

using namespace korvel;
using namespace korveltest;

namespace {

constexpr double Pi = 3.141592653589793;
constexpr double Degree = Pi / 180;
constexpr double Inf = std::numeric_limits<double>::infinity();

double OrientationDistance(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), Pi);
    return std::min(d, Pi - d);
}

class ReceptiveFieldShapeTest : public ModelTest {
protected:
    // Sets unit (r, c)'s left window to weight(dr, dc), offsets from the window's centre.
    ReceptiveFieldShape ShapeOf(int r, int c, const std::function<double(int dr, int dc)>& weight)
    {
        WeightsChanged();
        for (int a = net->AffFirst(r); a <= net->AffLast(r); ++a)
            for (int b = net->AffFirst(c); b <= net->AffLast(c); ++b)
                net->AffLeft[r][c][a][b] =
                    static_cast<float>(weight(a - net->RetinalCentre(r), b - net->RetinalCentre(c)));
        return MeasureReceptiveFieldShape(*net, r, c);
    }
};

// exp(−u²/2σL² − v²/2σS²) with u along (cos θ, −sin θ), PaintInput's long axis, centred
// at offset (rowCentre, colCentre): second moments σL² and σS² along and across θ.
std::function<double(int, int)> Gaussian(double sigmaLong, double sigmaShort, double angle, double rowCentre,
                                         double colCentre)
{
    return [=](int dr, int dc) {
        const double y = dr - rowCentre, x = dc - colCentre;
        const double u = y * std::cos(angle) - x * std::sin(angle);
        const double v = y * std::sin(angle) + x * std::cos(angle);
        return std::exp(-u * u / (2 * sigmaLong * sigmaLong) - v * v / (2 * sigmaShort * sigmaShort));
    };
}

}  // namespace

TEST_F(ReceptiveFieldShapeTest, ElongatedGaussianGivesItsAxisCentreAndElongation)
{
    struct Case {
        double sigmaLong, sigmaShort, angle;
        int rowCentre, colCentre;  // offsets from the window's centre
        double centreTolerance;    // cells: exact when the window is symmetric about the centre
    };
    const Case cases[] = {
        {2.0, 1.0, 0.0, 0, 0, 1e-12},      {2.0, 1.0, Pi / 4, 0, 0, 1e-12}, {2.0, 0.8, 1.0, 0, 0, 1e-12},
        {1.8, 1.2, Pi / 2, 0, 0, 1e-12},   {2.0, 1.0, 2.5, 0, 0, 1e-12},    {2.0, 0.8, 1.0, 1, -1, 0.02},
        {1.8, 1.0, 2.9, -1, 2, 0.02},      {1.6, 0.9, 0.2, 2, 1, 0.02},
    };
    for (const Case& test : cases) {
        const int r = 40, c = 33;
        const ReceptiveFieldShape shape =
            ShapeOf(r, c, Gaussian(test.sigmaLong, test.sigmaShort, test.angle, test.rowCentre, test.colCentre));
        const auto name = ::testing::Message() << "angle " << test.angle << " centre " << test.rowCentre << ", "
                                               << test.colCentre;
        EXPECT_LT(OrientationDistance(shape.axis, test.angle), 0.25 * Degree) << name;
        EXPECT_GE(shape.axis, 0.0) << name;
        EXPECT_LT(shape.axis, Pi) << name;
        EXPECT_NEAR(shape.centreRow, net->RetinalCentre(r) + test.rowCentre, test.centreTolerance) << name;
        EXPECT_NEAR(shape.centreCol, net->RetinalCentre(c) + test.colCentre, test.centreTolerance) << name;
        EXPECT_NEAR(shape.elongation, test.sigmaLong / test.sigmaShort, 0.02 * test.sigmaLong / test.sigmaShort) << name;
    }
}

// Degenerate fields: what the definitions give where an eigenvalue vanishes, the two are
// equal, or there is no positive weight at all.
TEST_F(ReceptiveFieldShapeTest, DegenerateFields)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<double(int dr, int dc)> weight;
        double centreRow, centreCol;  // offsets from the window's centre
        double axis, elongation;
    };
    const Case cases[] = {
        {"round Gaussian", Gaussian(1.7, 1.7, 0.0, 0, 0), 0, 0, 0.0, 1.0},
        {"uniform", [](int, int) { return 0.3; }, 0, 0, 0.0, 1.0},
        {"single positive weight among negatives", [](int dr, int dc) { return dr == 2 && dc == -3 ? 0.4 : -0.2; },
         2, -3, 0.0, Inf},
        {"row of equal weights", [](int dr, int dc) { return dr == -1 && dc >= -2 && dc <= 4 ? 0.5 : 0.0; }, -1, 1,
         Pi / 2, Inf},
        {"column of equal weights", [](int dr, int dc) { return dc == 3 && dr >= -4 && dr <= 4 ? 0.5 : 0.0; }, 0, 3,
         0.0, Inf},
        // Down a row and back a column each step: along (1, −1), PaintInput's angle π/4.
        {"diagonal line", [](int dr, int dc) { return dr == -dc && dr >= -3 && dr <= 3 ? 0.5 : 0.0; }, 0, 0, Pi / 4,
         Inf},
        {"antidiagonal line", [](int dr, int dc) { return dr == dc && dr >= -2 && dr <= 2 ? 0.5 : 0.0; }, 0, 0,
         3 * Pi / 4, Inf},
        {"all negative", [](int, int) { return -0.1; }, nan, nan, nan, nan},
        {"all zero", [](int, int) { return 0.0; }, nan, nan, nan, nan},
    };
    for (const Case& test : cases) {
        const int r = 27, c = 46;
        const ReceptiveFieldShape shape = ShapeOf(r, c, test.weight);
        if (std::isnan(test.axis)) {
            EXPECT_TRUE(std::isnan(shape.centreRow) && std::isnan(shape.centreCol)) << test.name;
            EXPECT_TRUE(std::isnan(shape.axis) && std::isnan(shape.elongation)) << test.name;
            continue;
        }
        EXPECT_NEAR(shape.centreRow, net->RetinalCentre(r) + test.centreRow, 1e-12) << test.name;
        EXPECT_NEAR(shape.centreCol, net->RetinalCentre(c) + test.centreCol, 1e-12) << test.name;
        EXPECT_NEAR(shape.axis, test.axis, 1e-12) << test.name;
        if (std::isinf(test.elongation))
            EXPECT_EQ(shape.elongation, Inf) << test.name;
        else
            EXPECT_NEAR(shape.elongation, test.elongation, 1e-9) << test.name;
    }
}

// Negative weights count as 0: a field with negative surround has the shape of its
// positive part alone, bit for bit.
TEST_F(ReceptiveFieldShapeTest, NegativeWeightsCountAsZero)
{
    const auto centre = Gaussian(2.0, 1.0, 0.7, 0, 1);
    const auto withSurround = [&](int dr, int dc) {
        return dr * dr + dc * dc > 16 ? -0.3 - 0.1 * std::abs((dr + 2 * dc) % 3) : centre(dr, dc);
    };
    const auto withZeros = [&](int dr, int dc) { return dr * dr + dc * dc > 16 ? 0.0 : centre(dr, dc); };
    const ReceptiveFieldShape a = ShapeOf(31, 38, withSurround), b = ShapeOf(31, 38, withZeros);
    EXPECT_EQ(a.centreRow, b.centreRow);
    EXPECT_EQ(a.centreCol, b.centreCol);
    EXPECT_EQ(a.axis, b.axis);
    EXPECT_EQ(a.elongation, b.elongation);
}
