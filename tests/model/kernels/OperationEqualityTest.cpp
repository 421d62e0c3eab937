// Single operations of the fast kernels against the reference kernels, on states that
// reach their special paths: any number of passes, single passes, units at the sheet's
// corners and edges, maps of every margin, unusual learning states and other window radii.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <limits>

#include "KernelTestSupport.h"
#include "model/Parallel.h"
#include "PackedWeights.h"
#include "ReferenceKernels.h"

using namespace korvel;

namespace kerneltest {
namespace {

// Both networks of the pair trained `steps` iterations by the reference kernels, from
// the same inputs: a common starting state away from the initial weights.
void TrainBoth(Pair& pair, int steps, std::uint32_t inputSeed)
{
    for (int step = 0; step < steps; ++step) {
        for (KORVEL* net : {pair.reference.get(), pair.fast.get()}) {
            RandomSeed(inputSeed + step);
            net->PresentRandomInput();
            ReferenceIterate(*net);
        }
    }
}

void PresentSameInput(Pair& pair, std::uint32_t inputSeed)
{
    for (KORVEL* net : {pair.reference.get(), pair.fast.get()}) {
        RandomSeed(inputSeed);
        net->PresentRandomInput();
    }
}

// Settling on the network's weight stores and on the packed set (PackedWeights.h).
TEST_F(KernelTest, SettleWithAnyNumberOfPassesEqualsTheReference)
{
    Pair pair = MakePair(5);
    TrainBoth(pair, 3, 100);
    const auto packedNet = std::make_unique<KORVEL>(*pair.fast);
    PackedWeights packed;
    for (int threads : {1, 2, 3}) {
        SetComputeThreads(threads);
        for (int passes : {0, 1, 2, 3, 5}) {
            SCOPED_TRACE("threads " + std::to_string(threads) + ", passes " + std::to_string(passes));
            PresentSameInput(pair, 200 + passes);
            ReferenceSettle(*pair.reference, passes);
            pair.fast->Settle(passes);
            ASSERT_EQ(FirstDifference(*pair.reference, *pair.fast), "");
            RandomSeed(200 + passes);
            packedNet->PresentRandomInput();
            packed.Settle(*packedNet, passes);
            packed.MakeStoresCurrent(*packedNet);
            ASSERT_EQ(FirstDifference(*pair.reference, *packedNet), "") << "on the packed set";
        }
    }
}

TEST_F(KernelTest, SinglePassesWithAndWithoutLateralTermsEqualTheReference)
{
    Pair pair = MakePair(6);
    TrainBoth(pair, 2, 300);
    for (int threads : {1, 2}) {
        SetComputeThreads(threads);
        for (bool lateral : {false, true}) {
            SCOPED_TRACE("threads " + std::to_string(threads) + (lateral ? ", lateral" : ", afferent only"));
            PresentSameInput(pair, 400 + threads);
            // PrevActivity: a settled response, the same on both.
            ReferenceSettle(*pair.reference, 2);
            ReferenceSettle(*pair.fast, 2);
            ReferenceComputeSheet(*pair.reference, lateral);
            pair.fast->ComputeSheet(lateral);
            ASSERT_EQ(FirstDifference(*pair.reference, *pair.fast), "");
        }
    }
}

// Lateral terms from silent units (PrevActivity ±0) add zeros, unless their weight is
// not finite: an infinity or a NaN facing a silent unit makes the sum a NaN.
TEST_F(KernelTest, LateralTermsFromSilentUnitsEqualTheReference)
{
    constexpr float Infinity = std::numeric_limits<float>::infinity();
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    Pair pair = MakePair(8);
    TrainBoth(pair, 2, 350);
    PresentSameInput(pair, 360);
    for (KORVEL* net : {pair.reference.get(), pair.fast.get()}) {
        for (int k = 0; k < 72; ++k)
            for (int l = 0; l < 72; ++l)
                net->PrevActivity[k][l] = (k - 40) * (k - 40) + (l - 40) * (l - 40) < 30 ? 0.5f : (k + l) % 7 ? 0.0f : -0.0f;
        net->Lateral[10][10][3][3] = Infinity;     // a silent row of a silent corner of the sheet
        net->Lateral[12][60][12][60] = NaN;        // a unit's own silent position
        net->Lateral[40][30][40][23] = -Infinity;  // a row that is partly active
    }
    const auto packedNet = std::make_unique<KORVEL>(*pair.fast);
    for (int threads : {1, 2}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        SetComputeThreads(threads);
        ReferenceComputeSheet(*pair.reference, true);
        pair.fast->ComputeSheet(true);
        ASSERT_EQ(FirstDifference(*pair.reference, *pair.fast), "");
        // The fixture does what it says: each non-finite weight reaches its unit's response.
        EXPECT_TRUE(std::isnan(pair.reference->Activity[10][10]));
        EXPECT_TRUE(std::isnan(pair.reference->Activity[12][60]));
        EXPECT_TRUE(std::isnan(pair.reference->Activity[40][30]));
    }
    // Settling: row 3 fires after the afferent pass (a white retina) and is silenced by
    // the first lateral pass (huge inhibition), so unit (10, 10)'s infinite weight from
    // (3, 3) meets activity in the first lateral pass and silence in the later ones.
    for (KORVEL* net : {pair.reference.get(), pair.fast.get()}) {
        for (auto& row : net->RetinaLeft)
            for (float& x : row)
                x = 1.0f;
        for (int c = 0; c <= 18; ++c)
            net->Lateral[3][c][3][c + 5] = 1e30f;
    }
    ReferenceSettle(*pair.reference, 2);
    ASSERT_EQ(pair.reference->Activity[3][3], 0.0f);
    ASSERT_EQ(pair.reference->PrevActivity[3][3], 1.0f);
    for (int threads : {1, 2}) {
        SCOPED_TRACE("settling, threads " + std::to_string(threads));
        SetComputeThreads(threads);
        ReferenceSettle(*pair.reference, 4);
        pair.fast->Settle(4);
        ASSERT_EQ(FirstDifference(*pair.reference, *pair.fast), "");
        EXPECT_TRUE(std::isnan(pair.reference->Activity[10][10]));
    }
    // The same settling on the packed set, whose groups with non-finite weights compute
    // every term.
    for (auto& row : packedNet->RetinaLeft)
        for (float& x : row)
            x = 1.0f;
    for (int c = 0; c <= 18; ++c)
        packedNet->Lateral[3][c][3][c + 5] = 1e30f;
    for (int threads : {1, 2}) {
        SCOPED_TRACE("packed settling, threads " + std::to_string(threads));
        SetComputeThreads(threads);
        PackedWeights packed;
        packed.Settle(*packedNet, 4);
        packed.MakeStoresCurrent(*packedNet);
        ASSERT_EQ(FirstDifference(*pair.reference, *packedNet), "");
    }
}

// Units at the corners and edges have clipped windows of every shape.
TEST_F(KernelTest, PreferredOrientationOfCornerEdgeAndInteriorUnitsEqualsTheReference)
{
    Pair pair = MakePair(11);
    TrainBoth(pair, 4, 500);
    const int units[][2] = {{0, 0}, {0, 71}, {71, 0}, {71, 71}, {0, 36}, {36, 0}, {71, 36},
                            {36, 71}, {36, 36}, {17, 54}, {2, 69}, {5, 18}};
    for (int threads : {1, 2}) {
        SetComputeThreads(threads);
        for (const auto& unit : units) {
            SCOPED_TRACE("threads " + std::to_string(threads) + ", unit " + std::to_string(unit[0]) + ", " +
                         std::to_string(unit[1]));
            const float expected = ReferencePreferredOrientation(*pair.reference, unit[0], unit[1]);
            const float angle = pair.fast->PreferredOrientation(unit[0], unit[1]);
            EXPECT_EQ(std::memcmp(&angle, &expected, sizeof angle), 0) << angle << " vs " << expected;
            ASSERT_EQ(FirstDifference(*pair.reference, *pair.fast), "");
        }
    }
}

// Margin 0 measures every unit, corners and edges included; 35 measures a 2 × 2 map and
// 36 none (only the header is written, and RetinaLeft is left as it was).
TEST_F(KernelTest, MapsOfEveryMarginEqualTheReference)
{
    Pair pair = MakePair(12);
    TrainBoth(pair, 3, 600);
    for (int margin : {0, 35, 36}) {
        PresentSameInput(pair, 700 + margin);
        const MapRecord reference = MeasureWithReference(*pair.reference, margin);
        for (int threads : {1, 2, 3}) {
            SCOPED_TRACE("margin " + std::to_string(margin) + ", threads " + std::to_string(threads));
            SetComputeThreads(threads);
            RandomSeed(700 + margin);
            pair.fast->PresentRandomInput();  // RetinaLeft before the map: the reference's
            ExpectSameMap(reference, MeasureWithFast(*pair.fast, margin));
            ASSERT_EQ(FirstDifference(*pair.reference, *pair.fast), "");
        }
    }
}

// Learning from states that take the kernel's special paths: a group whose sum is
// exactly zero (its numerators stay undivided), a normalised group of an inactive unit
// that holds a −0 (which the update turns into +0), activities outside [0, 1] and NaN
// (no finite Hebbian factor), rates after they have turned negative, non-finite weights
// in the groups of silent units (which are learned in float), and a Hebbian factor that
// is finite in double but not in float (whose zero right-eye products are not zeros in
// float). After learning on a packed set, the settling that follows.
struct LearnCase {
    const char* name;
    std::function<void(KORVEL&)> prepare;
};
void PrintTo(const LearnCase& c, std::ostream* out) { *out << c.name; }

class LearnEquality : public KernelTest, public ::testing::WithParamInterface<LearnCase> {};

TEST_P(LearnEquality, LearnEqualsTheReference)
{
    for (const Variant variant : {Variant{1, true}, Variant{2, true}, Variant{1, false}}) {
        SCOPED_TRACE(Describe(variant));
        Use(variant);
        Pair pair = MakePair(21);
        PresentSameInput(pair, 800);
        for (KORVEL* net : {pair.reference.get(), pair.fast.get()}) {
            ReferenceSettle(*net, 4);
            GetParam().prepare(*net);
        }
        ASSERT_EQ(FirstDifference(*pair.reference, *pair.fast), "");
        const auto packedNet = std::make_unique<KORVEL>(*pair.fast);
        ReferenceLearn(*pair.reference);
        pair.fast->Learn();
        EXPECT_EQ(FirstDifference(*pair.reference, *pair.fast), "");
        // On the packed set (PackedWeights.h); where no Hebbian factor is finite the kernels
        // learn on the stores instead.
        PackedWeights packed;
        packed.Pack(*packedNet);
        packed.Learn(*packedNet);
        packed.MakeStoresCurrent(*packedNet);
        EXPECT_EQ(FirstDifferentArray(*pair.reference, *packedNet), "") << "on the packed set";
        // Settling next on the set as learning left it: the groups whose weights learning
        // made infinite or NaN are known to be so, and their terms facing silent units are
        // computed.
        ReferenceSettle(*pair.reference, 4);
        packed.Settle(*packedNet, 4);
        packed.MakeStoresCurrent(*packedNet);
        EXPECT_EQ(FirstDifference(*pair.reference, *packedNet), "") << "settling on the packed set after learning";
        // Learning again: groups whose units are silent now take the sums that learning
        // kept, where it could keep them.
        ReferenceLearn(*pair.reference);
        packed.Learn(*packedNet);
        packed.MakeStoresCurrent(*packedNet);
        EXPECT_EQ(FirstDifferentArray(*pair.reference, *packedNet), "") << "learning again on the packed set";
    }
}

void ZeroCoreSum(KORVEL& net)
{
    // Unit (10, 10), inactive, with a core of +0.25 and −0.25 and zeros: its sum is 0.
    net.Activity[10][10] = 0.0f;
    for (int k = 7; k <= 13; ++k)
        for (int l = 7; l <= 13; ++l)
            net.Lateral[10][10][k][l] = 0.0f;
    net.Lateral[10][10][8][9] = 0.25f;
    net.Lateral[10][10][12][11] = -0.25f;
}

void NormalisedRingWithNegativeZero(KORVEL& net)
{
    // Unit (40, 41), inactive, a ring summing to exactly 1 that holds a −0, and left and
    // right afferent groups of one 1 and otherwise zeros, one of them −0.
    net.Activity[40][41] = 0.0f;
    for (int k = 33; k <= 47; ++k)
        for (int l = 34; l <= 48; ++l)
            if (!net.InCore(40, 41, k, l))
                net.Lateral[40][41][k][l] = 0.0f;
    net.Lateral[40][41][33][34] = 1.0f;
    net.Lateral[40][41][47][48] = -0.0f;
    for (int a = net.AffFirst(40); a <= net.AffLast(40); ++a)
        for (int b = net.AffFirst(41); b <= net.AffLast(41); ++b)
            net.AffLeft[40][41][a][b] = net.AffRight[40][41][a][b] = 0.0f;
    net.AffLeft[40][41][10][10] = net.AffRight[40][41][10][10] = 1.0f;
    net.AffRight[40][41][12][12] = -0.0f;
}

void ActivitiesOutsideTheRange(KORVEL& net)
{
    net.Activity[0][0] = 5.0f;
    net.Activity[35][35] = -3.0f;
    net.Activity[71][70] = 1e30f;
}

void NaNActivity(KORVEL& net) { net.Activity[30][30] = std::numeric_limits<float>::quiet_NaN(); }

void NegativeRates(KORVEL& net) { net.StepCount = 60000; }

void NonFiniteWeightsOfSilentUnits(KORVEL& net)
{
    constexpr float Infinity = std::numeric_limits<float>::infinity();
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    for (int col : {20, 23, 26, 29}) {  // one afferent block of lanes
        net.Activity[20][col] = 0.0f;
        net.AffLeft[20][col][5][6] = NaN;
        net.AffRight[20][col][7][8] = -Infinity;
    }
    for (int col = 24; col < 28; ++col) {  // one lateral block of lanes
        net.Activity[21][col] = 0.0f;
        net.Lateral[21][col][21][col] = Infinity;
        net.Lateral[21][col][14][col] = NaN;
    }
}

// Silent units each with one infinite weight, right eye or ring, and otherwise finite
// ones: learning divides the group by an infinite sum, leaving a NaN where the infinity
// was, which the next settling meets.
void InfiniteRightAndRingWeightsOfSilentUnits(KORVEL& net)
{
    constexpr float Infinity = std::numeric_limits<float>::infinity();
    for (int col : {0, 20, 71}) {
        net.Activity[50][col] = 0.0f;
        net.AffRight[50][col][net.AffFirst(50) + 1][net.AffFirst(col)] = Infinity;
        net.Activity[2][col] = 0.0f;
        net.Lateral[2][col][net.LatLast(2)][net.LatFirst(col)] = Infinity;
    }
}

// Silent units at both edges of a row whose weights are all negated: negative group sums,
// which turn the zeros outside the clipped windows into −0 when they divide them.
void NegativeWeightsAtTheEdges(KORVEL& net)
{
    for (int col : {0, 1, 70, 71}) {
        net.Activity[30][col] = 0.0f;
        for (WindowWeights* weights : {&net.AffLeft, &net.AffRight})
            for (int a = net.AffFirst(30); a <= net.AffLast(30); ++a)
                for (int b = net.AffFirst(col); b <= net.AffLast(col); ++b)
                    (*weights)[30][col][a][b] = -(*weights)[30][col][a][b];
        for (int k = net.LatFirst(30); k <= net.LatLast(30); ++k)
            for (int l = net.LatFirst(col); l <= net.LatLast(col); ++l)
                net.Lateral[30][col][k][l] = -net.Lateral[30][col][k][l];
    }
}

void HebbianFactorBeyondFloat(KORVEL& net)
{
    net.StepCount = 2000000000;  // afferent rate about −550
    net.Activity[50][50] = 3e38f;
}

INSTANTIATE_TEST_SUITE_P(States, LearnEquality,
                         ::testing::Values(LearnCase{"ZeroCoreSum", ZeroCoreSum},
                                           LearnCase{"NormalisedRingWithNegativeZero", NormalisedRingWithNegativeZero},
                                           LearnCase{"ActivitiesOutsideTheRange", ActivitiesOutsideTheRange},
                                           LearnCase{"NaNActivity", NaNActivity},
                                           LearnCase{"NegativeRates", NegativeRates},
                                           LearnCase{"NonFiniteWeightsOfSilentUnits", NonFiniteWeightsOfSilentUnits},
                                           LearnCase{"InfiniteRightAndRingWeightsOfSilentUnits",
                                                     InfiniteRightAndRingWeightsOfSilentUnits},
                                           LearnCase{"NegativeWeightsAtTheEdges", NegativeWeightsAtTheEdges},
                                           LearnCase{"HebbianFactorBeyondFloat", HebbianFactorBeyondFloat}),
                         [](const ::testing::TestParamInfo<LearnCase>& testInfo) { return std::string(testInfo.param.name); });

// Other window radii move the clipping at the edges and the core's place in the window
// (the networks are made with them: the windows take their shape then); an infinite
// gamma leaves the fast kernels' conditions (the reference kernels run).
struct ParameterCase {
    const char* name;
    std::function<void(Parameters&)> set;
};
void PrintTo(const ParameterCase& c, std::ostream* out) { *out << c.name; }

class ParameterEquality : public KernelTest, public ::testing::WithParamInterface<ParameterCase> {};

TEST_P(ParameterEquality, TrainingAndMapEqualTheReference)
{
    Parameters parameters = DefaultParameters;
    GetParam().set(parameters);
    for (int threads : {1, 2}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        SetComputeThreads(threads);
        Pair pair = MakePair(31, parameters);
        ASSERT_EQ(pair.fast->AffRadius, parameters.AffRadius);
        ASSERT_EQ(pair.fast->InhRadius, parameters.InhRadius);
        ASSERT_EQ(pair.fast->ExcRadius, parameters.ExcRadius);
        // A third network trains on a packed set laid out for its radii.
        const auto packedNet = std::make_unique<KORVEL>(*pair.fast);
        PackedWeights packed;
        for (int step = 0; step < 2; ++step) {
            PresentSameInput(pair, 900 + step);
            ReferenceIterate(*pair.reference);
            pair.fast->Iterate();
            ASSERT_EQ(FirstDifference(*pair.reference, *pair.fast), "");
            RandomSeed(900 + step);
            packedNet->PresentRandomInput();
            packed.Iterate(*packedNet);
            packed.MakeStoresCurrent(*packedNet);
            ASSERT_EQ(FirstDifference(*pair.reference, *packedNet), "") << "on the packed set";
        }
        ExpectSameMap(MeasureWithReference(*pair.reference, 18), MeasureWithFast(*pair.fast, 18));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, ParameterEquality,
    ::testing::Values(ParameterCase{"SmallerWindows",
                                    [](Parameters& p) {
                                        p.AffRadius = 4;
                                        p.InhRadius = 5;
                                        p.ExcRadius = 2;
                                    }},
                      ParameterCase{"CoreOfOneUnit", [](Parameters& p) { p.ExcRadius = 0; }},
                      ParameterCase{"NoRing", [](Parameters& p) { p.InhRadius = 3; }},
                      ParameterCase{"TinyAfferentWindow", [](Parameters& p) { p.AffRadius = 0; }},
                      ParameterCase{"InfiniteInhibition",
                                    [](Parameters& p) { p.GammaInh = std::numeric_limits<float>::infinity(); }},
                      ParameterCase{"NegativeExcitation", [](Parameters& p) { p.GammaExc = -0.5f; }}),
    [](const ::testing::TestParamInfo<ParameterCase>& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace kerneltest
