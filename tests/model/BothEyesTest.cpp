// Parameters on the network: schedules from their constants, the right eye's input in
// PresentRandomInput, the spot measurement with a lit right eye, and ocular dominance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "model/OcularDominance.h"
#include "model/OrientationMap.h"
#include "model/Parameters.h"
#include "support/TestSupport.h"

using namespace korvel;
using namespace korveltest;

namespace {

// Used both to scale random angle draws and to step the test angles, so its digits must give the
// same float angles as the model's own value wherever pictures are compared byte for byte.
constexpr double Pi = 3.141592653589793;

class BothEyesTest : public ModelTest {};

// ---- Schedules ---------------------------------------------------------------------------

TEST_F(BothEyesTest, DefaultSchedulesAreTheDefinitionsFormulasBitForBit)
{
    // Several steps sit where a schedule crosses a limit. The afferent rate falls below zero at
    // 25455 (0.007 / 2.75e-7 = 25454.5), the excitatory rate reaches zero at 40000, and the upper
    // and lower thresholds pass 1 at 41177 and 128572. The formulas are expected to run on
    // unclamped.
    for (int t : {0, 1, 2, 3, 999, 10000, 25454, 25455, 40000, 41177, 128572, 1000000, 2147483647}) {
        const double d = t;
        // The comparison is exact, so the grouping matters: multiplying the slope by 5e-5 first
        // could round differently in the last bit.
        EXPECT_EQ(net->AfferentRate(t), 0.007 - (d * 0.0055) * 5e-5) << t;
        EXPECT_EQ(net->ExcRate(t), 0.002 - (d * 0.001) * 5e-5) << t;
        // The inhibitory rate does not depend on t. It is a float widened to double, which differs
        // slightly from the double 0.00025.
        EXPECT_EQ(net->InhRate(t), static_cast<double>(0.00025f)) << t;
        EXPECT_EQ(net->LowerThreshold(t), (d * 0.14) * 5e-5 + 0.1) << t;
        EXPECT_EQ(net->UpperThreshold(t), (d * 0.17) * 5e-5 + 0.65) << t;
    }
}

struct ScheduleCase {
    const char* label;
    ScheduleConstants constants;
    int t;
    double afferent, exc, inh, lower, upper;  // worked out by hand
};
// The constants come as start and slope for the afferent rate, excitatory rate, lower and upper
// threshold, then the common time scale and the inhibitory rate. In the last case t times scale is
// 10000 · 5e-5 = 0.5, so the afferent rate is 0.007 − 0.0055 · 0.5 = 0.00425 and the upper
// threshold 0.65 + 0.2 · 0.5 = 0.75.
const ScheduleCase Schedules[] = {
    {"scale 1", {0.5, 0.25, 0.75, 0.125, 0.1, 0.01, 0.65, 0.02, 1.0, 0.001f}, 2, 0.0, 0.5, 0.001, 0.12, 0.69},
    {"no change with scale 0", {0.01, 0.1, 0.02, 0.1, 0.2, 0.1, 0.3, 0.1, 0.0, 0.5f}, 1000, 0.01, 0.02, 0.5, 0.2, 0.3},
    {"steeper upper slope", {0.007, 0.0055, 0.002, 0.001, 0.1, 0.14, 0.65, 0.2, 5e-5, 0.00025f}, 10000, 0.00425,
     0.0015, 0.00025, 0.17, 0.75},
};

TEST_F(BothEyesTest, SchedulesReadTheirConstants)
{
    for (const ScheduleCase& c : Schedules) {
        SCOPED_TRACE(c.label);
        net->Schedule = c.constants;
        EXPECT_NEAR(net->AfferentRate(c.t), c.afferent, 1e-15);
        EXPECT_NEAR(net->ExcRate(c.t), c.exc, 1e-15);
        // The wider tolerance allows for the float constant: 0.001f is about 5e-11 away from
        // 0.001. The next check then demands the exact widened value.
        EXPECT_NEAR(net->InhRate(c.t), c.inh, 1e-9);
        EXPECT_EQ(net->InhRate(c.t), static_cast<double>(c.constants.InhRateValue));
        EXPECT_NEAR(net->LowerThreshold(c.t), c.lower, 1e-15);
        EXPECT_NEAR(net->UpperThreshold(c.t), c.upper, 1e-15);
    }
}

// ---- The right eye's input ---------------------------------------------------------------

// The spot PaintInput paints for the three draws that follow `state`: angle, row, column.
struct Draws {
    float angle;
    int row, col;
};
Draws DrawsAfter(std::uint32_t state)
{
    // Each value is read from the state after a step, so `state` itself yields no draw. The order
    // angle, row, column must match the order in which PresentRandomInput draws.
    const std::uint32_t s1 = LcgNext(state), s2 = LcgNext(s1), s3 = LcgNext(s2);
    return {static_cast<float>(LcgValue(s1) / 32767.0 * Pi), LcgValue(s2) % 24, LcgValue(s3) % 24};
}

struct EyeCase {
    RightEyeInput eye;
    int draws;  // integer draws of one presentation
};
// Only an independent right eye takes three more draws. Dark and Same must leave the generator
// where a left spot alone would, which the state check in the test enforces.
const EyeCase Eyes[] = {{RightEyeInput::Dark, 3}, {RightEyeInput::Same, 3}, {RightEyeInput::Independent, 6}};

TEST_F(BothEyesTest, PresentRandomInputPaintsTheRightEyeAsItsSettingSays)
{
    for (std::uint32_t seed : {1u, 99u, 123456u}) {
        for (const EyeCase& c : Eyes) {
            SCOPED_TRACE(std::string(RightEyeWord(c.eye)) + ", seed " + std::to_string(seed));
            Network();
            net->RightEye = c.eye;
            RandomSeed(seed);
            net->PresentRandomInput();
            EXPECT_EQ(RandomState(), StateAfter(seed, c.draws));
            // Both pictures are copied out now because the PaintInput calls below overwrite
            // RetinaLeft.
            float left[24][24], right[24][24];
            std::memcpy(left, net->RetinaLeft.Data(), sizeof left);
            std::memcpy(right, net->RetinaRight.Data(), sizeof right);

            const Draws first = DrawsAfter(seed);
            net->PaintInput(first.row, first.col, first.angle);
            EXPECT_EQ(std::memcmp(left, net->RetinaLeft.Data(), sizeof left), 0) << "left eye";
            // Left at zero, this is the expected picture for a dark right eye.
            float expectedRight[24][24] = {};
            if (c.eye == RightEyeInput::Same)
                std::memcpy(expectedRight, left, sizeof left);
            if (c.eye == RightEyeInput::Independent) {
                // The second spot's draws start from the state the first spot's three draws leave
                // behind.
                const Draws second = DrawsAfter(StateAfter(seed, 3));
                // PaintInput paints the left retina, so the picture expected on the right is
                // painted there and copied from RetinaLeft.
                net->PaintInput(second.row, second.col, second.angle);
                std::memcpy(expectedRight, net->RetinaLeft.Data(), sizeof expectedRight);
                // If both spots were equal for some seed, Independent could not be told from Same.
                EXPECT_NE(std::memcmp(expectedRight, left, sizeof left), 0) << "a spot of its own";
            }
            EXPECT_EQ(std::memcmp(right, expectedRight, sizeof right), 0) << "right eye";
        }
    }
}

// ---- The spot measurement shows its spots to the left eye alone ----------------------------

TEST_F(BothEyesTest, SpotMeasurementDarkensTheRightEyeAndRestoresIt)
{
    // A central unit, an off-centre one, and two on the sheet's edge, whose afferent windows are
    // clipped.
    const int units[][2] = {{36, 36}, {18, 53}, {0, 0}, {71, 20}};
    std::vector<float> darkAngles;
    for (const auto& unit : units)
        darkAngles.push_back(net->PreferredOrientation(unit[0], unit[1]));
    const std::vector<float> darkMap = MeasureOrientationMap(*net, 34, nullptr);
    const std::vector<bool> darkResponsive = ResponsiveUnits(*net, 34, darkMap);

    // A bright right eye, which would change every response it reached.
    float lit[24][24];
    // The values run from 1 to just under 2 and differ in every cell, so a right eye restored only
    // in part, or left dark, cannot pass the byte comparison.
    for (int i = 0; i < 24; ++i)
        for (int j = 0; j < 24; ++j)
            lit[i][j] = 1.0f + static_cast<float>(i * 24 + j) / 576.0f;
    std::memcpy(net->RetinaRight.Data(), lit, sizeof lit);
    ASSERT_NE(net->UnitResponse(false, 36, 36), 0.0);
    for (std::size_t u = 0; u < darkAngles.size(); ++u) {
        // Equality is exact: the same spots with the right eye dark must repeat the same
        // arithmetic. The retina is compared after each unit, so a missed restore cannot hide
        // behind a later call.
        EXPECT_EQ(net->PreferredOrientation(units[u][0], units[u][1]), darkAngles[u]) << u;
        EXPECT_EQ(std::memcmp(net->RetinaRight.Data(), lit, sizeof lit), 0) << "restored after unit " << u;
    }
    EXPECT_EQ(MeasureOrientationMap(*net, 34, nullptr), darkMap);
    EXPECT_EQ(std::memcmp(net->RetinaRight.Data(), lit, sizeof lit), 0);
    // The same darkMap goes in as before, so the lit right retina is the one input that differs
    // from the first call.
    EXPECT_EQ(ResponsiveUnits(*net, 34, darkMap), darkResponsive);
    EXPECT_EQ(std::memcmp(net->RetinaRight.Data(), lit, sizeof lit), 0);
}

// ---- Ocular dominance ---------------------------------------------------------------------

// The largest afferent net input of unit (row, col) over the test spots on one eye, the
// other dark, summed here term by term in the model's order from painted retinas.
float LargestInput(KORVEL& net, int row, int col, bool rightEye)
{
    // Starting below every float lets a unit whose inputs are all negative still report its
    // largest one.
    float largest = -INFINITY;
    for (int k = 0; k < 24; ++k) {
        net.PaintInput(net.RetinalCentre(row), net.RetinalCentre(col), static_cast<float>(k * Pi / 24));
        float s = 0.0f;
        for (int i = net.AffFirst(row); i <= net.AffLast(row); ++i)
            for (int j = net.AffFirst(col); j <= net.AffLast(col); ++j) {
                const double x = net.RetinaLeft[i][j];
                // The sum is rounded to float after every term, and the left and right terms
                // alternate. Changing either could alter the last bits and break the exact
                // comparison with MeasureOcularDominance. The spot is always painted on the left
                // retina and merely credited to the chosen eye.
                s = static_cast<float>(s + (rightEye ? 0.0 : x) * net.AffLeft[row][col][i][j]);
                s = static_cast<float>(s + (rightEye ? x : 0.0) * net.AffRight[row][col][i][j]);
            }
        largest = std::max(largest, s);
    }
    return largest;
}

// Units 35 and 36 in both directions (margin 35); (36, 36) is the last.
constexpr int OdMargin = 35;

TEST_F(BothEyesTest, OcularDominanceOfTheDrawnWeightsAndNothingChanged)
{
    const std::uint64_t before = NetworkFingerprint(*net);
    const std::vector<double> od = MeasureOcularDominance(*net, OdMargin);
    // This comes before the LargestInput calls, which repaint RetinaLeft.
    EXPECT_EQ(NetworkFingerprint(*net), before);
    ASSERT_EQ(od.size(), 4u);
    std::size_t i = 0;
    // Results are row-major: (35, 35), (35, 36), (36, 35), (36, 36), with i advancing in the inner
    // loop.
    for (int r = 35; r <= 36; ++r)
        for (int c = 35; c <= 36; ++c, ++i) {
            const double left = LargestInput(*net, r, c, false);
            const double right = LargestInput(*net, r, c, true);
            ASSERT_GT(left + right, 0.0);
            EXPECT_EQ(od[i], (right - left) / (right + left)) << r << ", " << c;
        }
}

// Unit (36, 36) with its right weights made from its left ones.
struct DominanceCase {
    const char* label;
    void (*change)(KORVEL& net, int a, int b);  // applied at every position (a, b) of the window
    double expected;
};
// The index is (R − L) / (R + L). With R = 4L it is 3L / 5L = 0.6 whatever L is. With both eyes
// negative R = 2L, and the plain ratio would be 1/3, but a sum that is not positive must give 0.
const DominanceCase Dominances[] = {
    {"right as left", [](KORVEL& n, int a, int b) { n.AffRight[36][36][a][b] = n.AffLeft[36][36][a][b]; }, 0.0},
    {"right dark", [](KORVEL& n, int a, int b) { n.AffRight[36][36][a][b] = 0.0f; }, -1.0},
    {"left dark", [](KORVEL& n, int a, int b) { n.AffLeft[36][36][a][b] = 0.0f; }, 1.0},
    {"both dark",
     [](KORVEL& n, int a, int b) { n.AffLeft[36][36][a][b] = n.AffRight[36][36][a][b] = 0.0f; }, 0.0},
    {"right four times left",  // a power of two scales every rounded sum exactly
     [](KORVEL& n, int a, int b) { n.AffRight[36][36][a][b] = 4.0f * n.AffLeft[36][36][a][b]; }, 0.6},
    {"both negative",  // R + L < 0
     [](KORVEL& n, int a, int b) {
         n.AffLeft[36][36][a][b] = -0.01f;
         n.AffRight[36][36][a][b] = -0.02f;
     },
     0.0},
};

TEST_F(BothEyesTest, OcularDominanceOfPlantedWeights)
{
    WeightsChanged();
    for (const DominanceCase& c : Dominances) {
        SCOPED_TRACE(c.label);
        // Each case needs the original weights back: "left dark" relies on right weights that
        // "right dark" has just zeroed. Keep the WeightsChanged call between one case's edits and
        // the next Network call.
        KORVEL& n = Network();
        for (int a = n.AffFirst(36); a <= n.AffLast(36); ++a)
            for (int b = n.AffFirst(36); b <= n.AffLast(36); ++b)
                c.change(n, a, b);
        const std::vector<double> od = MeasureOcularDominance(n, OdMargin);
        ASSERT_EQ(od.size(), 4u);
        EXPECT_DOUBLE_EQ(od[3], c.expected);
        WeightsChanged();
    }
}

struct SummaryCase {
    std::vector<double> values;
    double mean, sd;
};
TEST(OcularDominanceSummary, MeanAndDeviationOverAllValues)
{
    // The deviation divides by the number of values, not one less: 1, 2, 3, 4 have squared
    // deviations summing to 5, and 5 / 4 = 1.25. An empty list gives zeros instead of dividing by
    // zero.
    const SummaryCase cases[] = {
        {{}, 0, 0},
        {{0.5}, 0.5, 0},
        {{-1, 1}, 0, 1},
        {{0.25, 0.25, 0.25}, 0.25, 0},
        {{1, 2, 3, 4}, 2.5, std::sqrt(1.25)},
    };
    for (const SummaryCase& c : cases) {
        const OcularDominanceSummary s = SummariseOcularDominance(c.values);
        EXPECT_DOUBLE_EQ(s.mean, c.mean);
        EXPECT_DOUBLE_EQ(s.sd, c.sd);
    }
}

TEST(OcularDominanceHistogram, TwentyBinsOfATenthFromMinusOneToOne)
{
    // A bin includes its lower edge, and 1.0 joins the last bin instead of opening a twenty-first.
    // The edge −0.9 is sensitive to rounding: (−0.9 + 1) · 10 comes to just under 1 in doubles and
    // would truncate to bin 0.
    const struct {
        double value;
        int bin;  // -1: not counted
    } cases[] = {{-1.0, 0},   {-0.95, 0},  {-0.9, 1},  {-0.05, 9}, {0.0, 10}, {0.05, 10}, {0.1, 11},
                 {0.999, 19}, {1.0, 19},   {-1.5, -1}, {1.5, -1},  {NAN, -1}};
    for (const auto& c : cases) {
        std::array<int, OcularDominanceBins> expected{};
        if (c.bin >= 0)
            expected[c.bin] = 1;
        EXPECT_EQ(OcularDominanceHistogram({c.value}), expected) << c.value;
    }
    std::array<int, OcularDominanceBins> all{};
    all[0] = 2, all[10] = 1, all[19] = 3;
    EXPECT_EQ(OcularDominanceHistogram({-1, -0.99, 0.01, 0.95, 0.96, 1}), all);
}

}  // namespace
