// Orientation preference of a unit, the map of preferences with its selectivity block,
// and the grey level that shows an angle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "model/OrientationMap.h"

using namespace korvel;

using namespace korveltest;

namespace {

constexpr double Pi = 3.141592653589793;

float AngleOfTestIndex(int k) { return static_cast<float>(k * Pi / 24); }

int AngleIndex(float angle)
{
    for (int k = 0; k < 24; ++k)
        if (Bits(angle) == Bits(AngleOfTestIndex(k)))
            return k;
    return -1;
}

class OrientationTest : public ModelTest {
protected:
    // The test spots of unit (r, c) for the 24 angles.
    std::vector<std::vector<float>> Spots(int r, int c)
    {
        std::vector<std::vector<float>> spots;
        for (int k = 0; k < 24; ++k) {
            net->PaintInput(r / 3, c / 3, AngleOfTestIndex(k));
            spots.emplace_back(net->RetinaLeft.Data(), net->RetinaLeft.Data() + net->RetinaLeft.Cells());
        }
        return spots;
    }

    // Sets the left afferent window of unit (r, c) to `scale` times `pattern`.
    void SetWeights(int r, int c, const std::vector<float>& pattern, double scale)
    {
        for (int a = net->AffFirst(r); a <= net->AffLast(r); ++a)
            for (int b = net->AffFirst(c); b <= net->AffLast(c); ++b)
                net->AffLeft[r][c][a][b] = static_cast<float>(scale * pattern[a * 24 + b]);
    }

    // Overlap of two patterns within the afferent window of unit (r, c).
    double Overlap(int r, int c, const std::vector<float>& x, const std::vector<float>& y)
    {
        double sum = 0;
        for (int a = net->AffFirst(r); a <= net->AffLast(r); ++a)
            for (int b = net->AffFirst(c); b <= net->AffLast(c); ++b)
                sum += static_cast<double>(x[a * 24 + b]) * y[a * 24 + b];
        return sum;
    }
};

}  // namespace

TEST_F(OrientationTest, ResultIsAlwaysOneOfTheTwentyFourFloatTestAngles)
{
    std::vector<std::pair<int, int>> units = {{18, 18}, {53, 53}, {30, 40}, {44, 21}};
    for (const WindowCase& unit : WindowCases())
        units.emplace_back(unit.row, unit.col);
    for (const auto& [r, c] : units) {
        const float angle = net->PreferredOrientation(r, c);
        EXPECT_GE(AngleIndex(angle), 0) << "unit (" << r << ", " << c << "): " << angle;
        EXPECT_GE(angle, 0.0f);
        EXPECT_LT(angle, 3.1415927f);
    }
}

TEST_F(OrientationTest, NoResponseToAnyAngleGivesZero)
{
    WeightsChanged();
    // Zero weights, negative weights, and a unit measured against thresholds that its
    // input cannot reach.
    FillWindow(net->AffLeft, 36, 36, 0.0f);
    EXPECT_EQ(Bits(net->PreferredOrientation(36, 36)), 0u);
    FillWindow(net->AffLeft, 20, 50, -0.01f);
    EXPECT_EQ(Bits(net->PreferredOrientation(20, 50)), 0u);
    // At step 200,000 the lower threshold is 1.5; a fresh unit's input stays well below.
    net->StepCount = 200000;
    EXPECT_EQ(Bits(net->PreferredOrientation(30, 30)), 0u);
    net->StepCount = 0;
}

// Weights shaped like one test spot make the unit prefer that spot's angle.
TEST_F(OrientationTest, UnitShapedLikeASpotPrefersItsAngle)
{
    WeightsChanged();
    struct Case {
        int row, col, k;
    };
    const Case cases[] = {{36, 36, 0}, {36, 36, 3}, {36, 36, 12}, {40, 25, 17}, {30, 33, 23}, {0, 71, 9}, {71, 0, 6},
                          {0, 0, 19}, {71, 71, 15}, {36, 0, 13}};
    for (const Case& x : cases) {
        SCOPED_TRACE("unit (" + std::to_string(x.row) + ", " + std::to_string(x.col) + "), k = " +
                     std::to_string(x.k));
        const auto spots = Spots(x.row, x.col);
        const double own = Overlap(x.row, x.col, spots[x.k], spots[x.k]);
        for (int j = 0; j < 24; ++j) {
            if (j != x.k) {
                ASSERT_LT(Overlap(x.row, x.col, spots[j], spots[x.k]), own * 0.999) << "angle " << j;
            }
        }
        // Net input 0.5 for the own angle: inside the linear part of the sigmoid.
        SetWeights(x.row, x.col, spots[x.k], 0.5 / own);
        EXPECT_EQ(Bits(net->PreferredOrientation(x.row, x.col)), Bits(AngleOfTestIndex(x.k)));
    }
}

// Responses saturate at 1 for k = 5 … 9 and stay below 1 for all other angles: the
// comparison is strict and runs upwards, so the smallest of them, 5·pi/24, wins.
TEST_F(OrientationTest, TiedSaturatedResponsesGoToTheSmallestAngle)
{
    WeightsChanged();
    const int r = 36, c = 36;
    const auto spots = Spots(r, c);
    std::vector<double> overlap(24);
    for (int k = 0; k < 24; ++k)
        overlap[k] = Overlap(r, c, spots[k], spots[7]);
    const double weakestTied = *std::min_element(overlap.begin() + 5, overlap.begin() + 10);
    double strongestOther = 0;
    for (int k = 0; k < 24; ++k)
        if (k < 5 || k > 9)
            strongestOther = std::max(strongestOther, overlap[k]);
    ASSERT_GT(weakestTied, strongestOther * 1.01);
    // Scale so that the upper threshold 0.65 falls between the two groups.
    const double scale = 0.65 / ((weakestTied + strongestOther) / 2);
    SetWeights(r, c, spots[7], scale);
    for (int k = 0; k < 24; ++k) {
        net->PaintInput(12, 12, AngleOfTestIndex(k));
        const double y = net->UnitResponse(false, r, c);
        if (k >= 5 && k <= 9) {
            ASSERT_EQ(y, 1.0) << k;
        } else {
            ASSERT_LT(y, 1.0) << k;
        }
    }
    EXPECT_EQ(Bits(net->PreferredOrientation(r, c)), Bits(AngleOfTestIndex(5)));
    EXPECT_EQ(net->PreferredOrientation(r, c), 0.65449846f);
}

TEST_F(OrientationTest, MeasurementLeavesTheLastTestSpotAndChangesNothingElse)
{
    struct Case {
        int row, col, retinaRow, retinaCol;
    };
    const Case cases[] = {{0, 71, 0, 23}, {36, 36, 12, 12}, {71, 0, 23, 0}, {20, 47, 6, 15}};
    for (int k = 0; k < 72; ++k)
        for (int l = 0; l < 72; ++l) {
            net->Activity[k][l] = static_cast<float>((k * l) % 10) / 10;
            net->PrevActivity[k][l] = static_cast<float>((k + l) % 10) / 10;
        }
    net->StepCount = 17;
    for (const Case& x : cases) {
        SCOPED_TRACE("unit (" + std::to_string(x.row) + ", " + std::to_string(x.col) + ")");
        net->PaintInput(x.retinaRow, x.retinaCol, AngleOfTestIndex(23));
        float lastSpot[24][24];
        std::memcpy(lastSpot, net->RetinaLeft.Data(), sizeof lastSpot);
        net->PaintInput(3, 3, 1.0f);
        // Everything but the left retina.
        const std::size_t from = offsetof(KORVEL, RetinaRight);
        const std::uint64_t before =
            Fingerprint(reinterpret_cast<const char*>(net) + from, offsetof(KORVEL, LogStream) - from);

        CountPumps();
        net->PreferredOrientation(x.row, x.col);
        EXPECT_EQ(PumpCount(), 24);
        InstallMessagePump(nullptr);

        EXPECT_EQ(std::memcmp(net->RetinaLeft.Data(), lastSpot, sizeof lastSpot), 0);
        EXPECT_EQ(net->RetinaLeft[x.retinaRow][x.retinaCol], 1.0f);
        EXPECT_EQ(Fingerprint(reinterpret_cast<const char*>(net) + from, offsetof(KORVEL, LogStream) - from), before);
        EXPECT_EQ(net->StepCount, 17);
    }
}

// ---- The orientation map -------------------------------------------------------------------

TEST_F(OrientationTest, MapMeasuresTheInteriorRowByRowAndWritesItsBlock)
{
    const int margin = 34;  // units 34 … 37: a 4 × 4 map
    TemporaryStream log;
    std::vector<std::pair<int, int>> order;
    CountPumps();
    const std::vector<float> angles =
        MeasureOrientationMap(*net, margin, log.Stream(), [&](int r, int c, float) { order.emplace_back(r, c); });
    EXPECT_EQ(PumpCount(), 16 * (24 + 2));
    InstallMessagePump(nullptr);
    ASSERT_EQ(angles.size(), 16u);
    ASSERT_EQ(order.size(), 16u);
    std::string expected = "Selectivity testing\n";
    for (int r = 34; r <= 37; ++r) {
        for (int c = 34; c <= 37; ++c) {
            const std::size_t i = (r - 34) * 4 + (c - 34);
            EXPECT_EQ(order[i], std::make_pair(r, c));
            const float angle = net->PreferredOrientation(r, c);
            EXPECT_EQ(Bits(angles[i]), Bits(angle)) << r << ", " << c;
            char field[16];
            std::snprintf(field, sizeof field, "%5.3f ", static_cast<double>(angle));
            expected += field;
        }
        expected += "\n";
    }
    EXPECT_EQ(log.Contents(), expected);

    // Without a log the measurement still runs.
    EXPECT_EQ(MeasureOrientationMap(*net, margin, nullptr).size(), 16u);
}

// The selectivity block prints each of the 24 test angles as five characters: units
// 33 … 38 (a 6 × 6 map) are shaped to prefer angle k = i mod 24, i their place in the map.
TEST_F(OrientationTest, TestAnglesPrintAsFiveCharacters)
{
    WeightsChanged();
    const char* printed[24] = {"0.000", "0.131", "0.262", "0.393", "0.524", "0.654", "0.785", "0.916",
                               "1.047", "1.178", "1.309", "1.440", "1.571", "1.702", "1.833", "1.963",
                               "2.094", "2.225", "2.356", "2.487", "2.618", "2.749", "2.880", "3.011"};
    const int margin = 33;
    std::string expected = "Selectivity testing\n";
    int i = 0;
    for (int r = margin; r < 72 - margin; ++r) {
        for (int c = margin; c < 72 - margin; ++c, ++i) {
            const int k = i % 24;
            const auto spots = Spots(r, c);
            const double own = Overlap(r, c, spots[k], spots[k]);
            for (int j = 0; j < 24; ++j) {
                if (j != k) {
                    ASSERT_LT(Overlap(r, c, spots[j], spots[k]), own * 0.999) << r << ", " << c << ": " << j;
                }
            }
            SetWeights(r, c, spots[k], 0.5 / own);
            expected += printed[k];
            expected += " ";
        }
        expected += "\n";
    }
    TemporaryStream log;
    MeasureOrientationMap(*net, margin, log.Stream());
    EXPECT_EQ(log.Contents(), expected);
}

// Unresponsive units: those measured as angle 0 that do not answer the angle-0 spot,
// counted and marked. The measured angles are given here, so that each kind of unit is
// where the test puts it.
TEST_F(OrientationTest, CountUnresponsiveCountsAngleZeroUnitsThatAnswerNothing)
{
    WeightsChanged();
    const int margin = 34;  // units 34 … 37: a 4 × 4 map
    auto place = [&](int r, int c) { return static_cast<std::size_t>((r - margin) * 4 + (c - margin)); };
    std::vector<float> angles(16);
    for (std::size_t i = 0; i < angles.size(); ++i)
        angles[i] = AngleOfTestIndex(1 + static_cast<int>(i) % 23);
    auto silence = [&](int r, int c) { FillWindow(net->AffLeft, r, c, 0.0f); };
    // Three units that answer nothing, measured as 0: counted.
    for (const auto& [r, c] : {std::pair{34, 34}, std::pair{35, 36}, std::pair{37, 37}}) {
        silence(r, c);
        angles[place(r, c)] = 0.0f;
    }
    // A unit that answers nothing but was measured as another angle: not counted.
    silence(36, 35);
    // A unit that prefers angle 0 and answers it: not counted.
    SetWeights(34, 35, Spots(34, 35)[0], 0.5 / Overlap(34, 35, Spots(34, 35)[0], Spots(34, 35)[0]));
    angles[place(34, 35)] = 0.0f;
    net->PaintInput(net->RetinalCentre(34), net->RetinalCentre(35), 0.0f);
    ASSERT_GT(net->UnitResponse(false, 34, 35), 0.0);

    net->PaintInput(5, 17, 1.0f);
    float retina[24][24];
    std::memcpy(retina, net->RetinaLeft.Data(), sizeof retina);
    EXPECT_EQ(CountUnresponsive(*net, margin, angles), 3);
    EXPECT_EQ(std::memcmp(net->RetinaLeft.Data(), retina, sizeof retina), 0) << "RetinaLeft is left as it was";

    std::vector<bool> expected(16, true);
    for (const auto& [r, c] : {std::pair{34, 34}, std::pair{35, 36}, std::pair{37, 37}})
        expected[place(r, c)] = false;
    EXPECT_EQ(ResponsiveUnits(*net, margin, angles), expected);
    EXPECT_EQ(std::memcmp(net->RetinaLeft.Data(), retina, sizeof retina), 0) << "RetinaLeft is left as it was";
}

TEST(OrientationGrey, GreyLevelOfEachTestAngle)
{
    const int grey[24] = {0,   21,  42,  63,  85,  106, 127, 148, 170, 191, 212, 233,
                          254, 233, 212, 191, 169, 148, 127, 106, 85,  63,  42,  21};
    for (int k = 0; k < 24; ++k)
        EXPECT_EQ(OrientationGrey(AngleOfTestIndex(k)), grey[k]) << "k = " << k;
}
