// Input patterns: the oriented Gaussian spot and the random presentation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "support/TestSupport.h"

using namespace korvel;

using namespace korveltest;

namespace {

// Checks the two ways a pattern reaches the left retina: PaintInput, which draws an elongated
// Gaussian spot at a given centre and angle, and PresentRandomInput, which takes angle and centre
// from the random generator. The earlier tests pin PaintInput to written-out values, symmetries
// and bounds. The random tests then use PaintInput, or the exact 1.0 it leaves at the centre, as
// their reference, so their results mean little while the earlier tests fail. The right retina has
// to stay at zero throughout.
constexpr double Pi = 3.141592653589793;

class InputTest : public ModelTest {
protected:
    // Compares bit patterns, so even a difference in the last place or in the sign of zero counts.
    // Every differing cell is counted, but only the first five are printed, which keeps a wholly
    // wrong retina from flooding the output.
    void ExpectRetinaLeftEquals(const float (&expected)[24][24])
    {
        int differing = 0;
        for (int i = 0; i < 24; ++i)
            for (int j = 0; j < 24; ++j)
                if (Bits(net->RetinaLeft[i][j]) != Bits(expected[i][j]) && ++differing <= 5)
                    ADD_FAILURE() << "cell (" << i << ", " << j << "): " << net->RetinaLeft[i][j] << ", expected "
                                  << expected[i][j];
        EXPECT_EQ(differing, 0);
    }

    // A cell holding −0.0 fails too, since its bits are not zero. The ASSERT leaves only this
    // helper at the first bad cell; the calling test carries on.
    void ExpectRightRetinaDark()
    {
        for (int i = 0; i < 24; ++i)
            for (int j = 0; j < 24; ++j)
                ASSERT_EQ(Bits(net->RetinaRight[i][j]), 0u) << i << ", " << j;
    }
};

}  // namespace

TEST_F(InputTest, CentreCellIsExactlyOneWhateverTheAngle)
{
    const float angles[] = {0.0f, 0.1f, 0.7853982f, 1.5707964f, 2.0f, 2.8797932f, 3.1415927f, -1.0f, 10.0f};
    const std::pair<int, int> centres[] = {{10, 10}, {0, 0}, {23, 23}, {5, 17}, {23, 0}};
    for (float angle : angles)
        for (const auto& [row, col] : centres) {
            // At the centre both offsets are zero, so the exponent is zero at any angle and exp(0)
            // is exactly 1. That is why equality is tested without a tolerance, also for angles
            // outside [0, π] such as −1 and 10.
            net->PaintInput(row, col, angle);
            EXPECT_EQ(net->RetinaLeft[row][col], 1.0f) << "angle " << angle << " centre " << row << ", " << col;
        }
}

TEST_F(InputTest, KnownCellValues)
{
    struct Case {
        int centreRow, centreCol;
        float angle;
        int row, col;
        // The tolerance belongs to the case because the magnitudes differ: 5e-6 suits values near
        // 1, but would be about 6% of the corner value 0.000082357, which therefore gets 5e-10.
        double value, tolerance;
    };
    const float halfPi = static_cast<float>(Pi / 2), quarterPi = static_cast<float>(Pi / 4);
    // With row offset dr and column offset dc, the values follow exp(−(u/7.5)² − (v/1.5)²), where
    // u = dr·cos − dc·sin and v = dr·sin + dc·cos. For example, cell (11, 11) at π/4 has dr = dc =
    // 1, so u = 0 and v = √2, giving exp(−2/2.25) = 0.41111. For (11, 9), u = √2 and v = 0, giving
    // exp(−2/56.25) = 0.96507.
    const Case cases[] = {
        // At angle 0 the spot stretches along the rows.
        {10, 10, 0.0f, 11, 10, 0.98238, 5e-6},
        {10, 10, 0.0f, 12, 10, 0.93136, 5e-6},
        {10, 10, 0.0f, 10, 11, 0.64118, 5e-6},
        {10, 10, 0.0f, 10, 12, 0.16901, 5e-6},
        // At pi/2 the axes swap.
        {10, 10, halfPi, 10, 11, 0.98238, 5e-6},
        {10, 10, halfPi, 11, 10, 0.64118, 5e-6},
        // At pi/4 the long axis runs through (11, 9), along (cos, −sin).
        {10, 10, quarterPi, 11, 9, 0.96507, 5e-6},
        {10, 10, quarterPi, 11, 11, 0.41111, 5e-6},
        // Near the corner only a quarter of the spot lies on the retina.
        {0, 0, 0.0f, 23, 0, 0.000082357, 5e-10},
    };
    for (const Case& c : cases) {
        net->PaintInput(c.centreRow, c.centreCol, c.angle);
        EXPECT_NEAR(net->RetinaLeft[c.row][c.col], c.value, c.tolerance)
            << "centre (" << c.centreRow << ", " << c.centreCol << "), angle " << c.angle << ", cell (" << c.row
            << ", " << c.col << ")";
    }
    // exp(−(23/1.5)²) is far below the smallest float.
    net->PaintInput(0, 0, 0.0f);
    EXPECT_EQ(Bits(net->RetinaLeft[0][23]), 0u);
}

TEST_F(InputTest, SpotIsPointSymmetricAboutItsCentre)
{
    // Offsets (dr, dc) and (−dr, −dc) give u and v of opposite sign and so the same value.
    for (float angle : {0.0f, 0.3f, 1.1f, 2.5f}) {
        // Centre (12, 11) keeps both mirrored cells on the 24 × 24 retina for offsets up to 11:
        // rows run from 1 to 23 and columns from 0 to 22. Another centre needs smaller loop
        // bounds.
        net->PaintInput(12, 11, angle);
        for (int dr = -11; dr <= 11; ++dr)
            for (int dc = -11; dc <= 11; ++dc)
                ASSERT_EQ(Bits(net->RetinaLeft[12 + dr][11 + dc]), Bits(net->RetinaLeft[12 - dr][11 - dc]))
                    << "angle " << angle << ", offset " << dr << ", " << dc;
    }
}

TEST_F(InputTest, ValuesFallOffAlongAndAcrossTheAxes)
{
    // At angle 0 the value falls to 1/e at 7.5 rows and at 1.5 columns from the centre:
    // exp(−(d / 7.5)²) and exp(−(d / 1.5)²), no factor ½.
    net->PaintInput(4, 12, 0.0f);
    // The bound 19 ends at the last row, 4 + 19 = 23; the column loop below goes left from 12 and
    // ends at column 1.
    for (int d = 0; d <= 19; ++d)
        EXPECT_NEAR(net->RetinaLeft[4 + d][12], std::exp(-(d / 7.5) * (d / 7.5)), 1e-6) << d;
    for (int d = 0; d <= 11; ++d)
        EXPECT_NEAR(net->RetinaLeft[4][12 - d], std::exp(-(d / 1.5) * (d / 1.5)), 1e-6) << d;
}

TEST_F(InputTest, AnglesThatDifferByPiGiveTheSameSpot)
{
    net->PaintInput(8, 15, 0.4f);
    float first[24][24];
    std::memcpy(first, net->RetinaLeft.Data(), sizeof first);
    // The sum is formed in double and then rounded to float, so the two angles differ by only
    // nearly π. The cells are therefore compared within 2e-6 and not bit for bit.
    net->PaintInput(8, 15, static_cast<float>(0.4f + Pi));
    for (int i = 0; i < 24; ++i)
        for (int j = 0; j < 24; ++j)
            EXPECT_NEAR(net->RetinaLeft[i][j], first[i][j], 2e-6) << i << ", " << j;
}

TEST_F(InputTest, EveryCellIsOverwrittenAndStaysInZeroToOne)
{
    const struct {
        int row, col;
        float angle;
    } cases[] = {{10, 10, 0.5f}, {0, 23, 2.0f}, {-5, 30, 1.0f}, {40, -40, 0.0f}, {12, 12, 3.1415927f}};
    for (const auto& c : cases) {
        // 7 lies outside the allowed range, so a cell that PaintInput skipped would fail the upper
        // bound below.
        net->RetinaLeft.Fill(7.0f);
        net->PaintInput(c.row, c.col, c.angle);
        for (int i = 0; i < 24; ++i)
            for (int j = 0; j < 24; ++j) {
                EXPECT_GE(net->RetinaLeft[i][j], 0.0f);
                EXPECT_LE(net->RetinaLeft[i][j], 1.0f);
            }
        ExpectRightRetinaDark();
    }
    // A centre off the retina paints only the tail of a spot.
    net->PaintInput(-5, 30, 1.0f);
    // The centre (−5, 30) lies beyond the top right corner, yet the long axis at angle 1 passes
    // close to cell (0, 23): u is about 8.59 and v about 0.43, which gives roughly 0.25. No cell
    // coincides with the centre, so none may reach 1.
    float largest = 0;
    for (int i = 0; i < 24; ++i)
        for (int j = 0; j < 24; ++j)
            largest = std::max(largest, net->RetinaLeft[i][j]);
    EXPECT_GT(largest, 0.0f);
    EXPECT_LT(largest, 1.0f);
}

// PresentRandomInput draws the angle, then the centre row, then the centre column.
TEST_F(InputTest, RandomInputDrawsAngleRowColumnInThatOrder)
{
    struct Case {
        const char* what;
        int angleDraw;
        float angle;
    };
    // The angle is draw / 32767 · π, so the end draws reach 0 and π themselves. Draw 16384 lands
    // just above the middle, at about 1.57084.
    const Case cases[] = {
        {"draw 0 gives angle 0", 0, 0.0f},
        {"draw 32767 gives the float nearest pi", 32767, 3.1415927f},
        {"draw 16384", 16384, static_cast<float>(16384 / 32767.0 * Pi)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A state whose angle draw is wanted and whose row and column differ.
        std::uint32_t state = 0;
        int row = 0, col = 0;
        bool found = false;
        // The angle draw is fixed by the case, while the second draw is tried in steps of 97 until
        // a usable state turns up. Some pairs have no preceding state and are skipped.
        for (int second = 0; second < 32768 && !found; second += 97) {
            const auto candidate = StateBefore({c.angleDraw, second});
            if (!candidate)
                continue;
            row = LcgValue(StateAfter(*candidate, 2)) % 24;
            col = LcgValue(StateAfter(*candidate, 3)) % 24;
            // With row and column more than 3 apart, drawing them in the wrong order would put the
            // spot visibly elsewhere and fail the comparison.
            if (row != col && std::abs(row - col) > 3) {
                state = *candidate;
                found = true;
            }
        }
        ASSERT_TRUE(found);

        net->PaintInput(row, col, c.angle);
        float expected[24][24];
        std::memcpy(expected, net->RetinaLeft.Data(), sizeof expected);
        // Clearing the retina after saving the reference makes sure that the match below comes
        // from PresentRandomInput and not from the earlier PaintInput.
        net->RetinaLeft.Fill(0.0f);

        SetRandomState(state);
        net->PresentRandomInput();
        EXPECT_EQ(RandomState(), StateAfter(state, 3)) << "three draws per presentation";
        ExpectRetinaLeftEquals(expected);
        EXPECT_EQ(net->RetinaLeft[row][col], 1.0f) << "centre (" << row << ", " << col << ")";
        ExpectRightRetinaDark();
    }
}

TEST_F(InputTest, RandomCentresStayOnTheRetina)
{
    RandomSeed(4242);
    int seenRow[24] = {}, seenCol[24] = {};
    for (int n = 0; n < 400; ++n) {
        // The state has to be read before the call, which advances it. Draw 1 is the angle, so the
        // centre is predicted from draws 2 and 3, each taken modulo 24.
        const std::uint32_t state = RandomState();
        const int row = LcgValue(StateAfter(state, 2)) % 24;
        const int col = LcgValue(StateAfter(state, 3)) % 24;
        net->PresentRandomInput();
        // Only the centre can hold exactly 1, as even the nearest cell along the long axis gets
        // about 0.982. This one check therefore confirms the predicted position.
        ASSERT_EQ(net->RetinaLeft[row][col], 1.0f);
        ++seenRow[row];
        ++seenCol[col];
    }
    // 400 presentations give about 17 hits per row and column on average, and the fixed seed makes
    // the outcome repeatable. A range that stopped short of 23 would leave a zero count.
    for (int x = 0; x < 24; ++x) {
        EXPECT_GT(seenRow[x], 0) << x;
        EXPECT_GT(seenCol[x], 0) << x;
    }
    ExpectRightRetinaDark();
}
