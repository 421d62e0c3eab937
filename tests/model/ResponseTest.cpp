// Unit response, the sigmoid, one pass over the sheet and settling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "support/TestSupport.h"

using namespace korvel;

using namespace korveltest;

namespace {

// The sigmoid's linear part at step count 0, where the thresholds are 0.1 and 0.65.
double LinearPart(double netInput) { return (netInput - 0.1) / (0.65 - 0.1); }

constexpr double GammaAsDouble = static_cast<double>(0.9f);

class ResponseTest : public ModelTest {
protected:
    void FillActivity(Sheet& sheet, float value) { sheet.Fill(value); }
    void FillRetina(Sheet& sheet, float value) { sheet.Fill(value); }
    // The unit's lateral window: `core` at the core positions, `ring` at the ring.
    void FillLateralWindow(int r, int c, float core, float ring)
    {
        for (int k = net->LatFirst(r); k <= net->LatLast(r); ++k)
            for (int l = net->LatFirst(c); l <= net->LatLast(c); ++l)
                net->Lateral[r][c][k][l] = net->InCore(r, c, k, l) ? core : ring;
    }
};

KORVEL* hookNetwork = nullptr;
bool hookFired = false;
int pumpIndex = 0;
int unitsAlreadyComputed = 0;

void CheckUnitNotYetComputed()
{
    if (pumpIndex < 5184 && hookNetwork->Activity[pumpIndex / 72][pumpIndex % 72] != -1.0f)
        ++unitsAlreadyComputed;
    ++pumpIndex;
}

void DarkenRetinaAtFirstPump()
{
    if (!hookFired)
        hookNetwork->RetinaLeft.Fill(0.0f);
    hookFired = true;
}

}  // namespace

// ---- Sigmoid ------------------------------------------------------------------------------

TEST_F(ResponseTest, SigmoidAtStepCountZero)
{
    struct Case {
        float x;
        double expected;
        double tolerance;  // 0: exact
    };
    const float justAboveUpper = std::nextafter(0.65f, 1.0f);
    const Case cases[] = {
        {-1e30f, 0.0, 0},
        {-1.0f, 0.0, 0},
        {0.0f, 0.0, 0},
        {0.099999994f, 0.0, 0},  // the float just below 0.1
        {0.375f, 0.5, 1e-15},
        {0.2f, (0.2f - 0.1) / 0.55, 1e-15},
        {justAboveUpper, 1.0, 0},
        {1.0f, 1.0, 0},
        {1e30f, 1.0, 0},
    };
    for (const Case& c : cases) {
        if (c.tolerance == 0) {
            EXPECT_EQ(net->Sigmoid(c.x), c.expected) << c.x;
        } else {
            EXPECT_NEAR(net->Sigmoid(c.x), c.expected, c.tolerance) << c.x;
        }
    }
}

TEST_F(ResponseTest, SigmoidComparesWithTheUnroundedThresholds)
{
    // The float nearest 0.1 lies above the double 0.1, and the float nearest 0.65 below
    // 0.65: neither is at a threshold, so both land in the linear part.
    const double atLower = net->Sigmoid(0.1f);
    EXPECT_GT(atLower, 0.0);
    EXPECT_NEAR(atLower, (static_cast<double>(0.1f) - 0.1) / 0.55, 1e-18);
    const double atUpper = net->Sigmoid(0.65f);
    EXPECT_LT(atUpper, 1.0);
    EXPECT_NEAR(atUpper, (static_cast<double>(0.65f) - 0.1) / 0.55, 1e-15);
}

TEST_F(ResponseTest, SigmoidIsReturnedUnrounded)
{
    const double y = net->Sigmoid(0.3f);
    EXPECT_NEAR(y, 0.36363636, 1e-7);
    EXPECT_NE(y, static_cast<double>(static_cast<float>(y)));
}

TEST_F(ResponseTest, SigmoidThresholdsFollowTheStepCount)
{
    struct Case {
        int step;
        float x;
        double expected, tolerance;
    };
    const Case cases[] = {
        {0, 0.16f, (0.16f - 0.1) / 0.55, 1e-12},
        {10000, 0.16f, 0.0, 0},                  // below 0.17
        {10000, 0.4525f, 0.5, 1e-7},              // halfway between 0.17 and 0.735
        {0, 0.7f, 1.0, 0},
        {10000, 0.7f, (0.7f - 0.17) / 0.565, 1e-12},
        {10000, 0.74f, 1.0, 0},
        {200000, 1.4f, 0.0, 0},                   // thresholds 1.5 and 2.35
        {200000, 2.0f, (2.0 - 1.5) / 0.85, 1e-12},
        {200000, 2.4f, 1.0, 0},
    };
    for (const Case& c : cases) {
        net->StepCount = c.step;
        EXPECT_NEAR(net->Sigmoid(c.x), c.expected, c.tolerance) << "step " << c.step << ", x " << c.x;
    }
}

// ---- Which terms a unit response has ----------------------------------------------------

// One lit retina cell at a time, with the unit's afferent weights set over its whole
// window: the unit responds exactly when the cell lies in its afferent window, to each
// eye through that eye's weights, and never to a cell outside it.
TEST_F(ResponseTest, AfferentTermsAreExactlyTheAfferentWindowOfEachEye)
{
    WeightsChanged();
    for (const WindowCase& unit : WindowCases()) {
        SCOPED_TRACE(ToString(unit));
        FillWindow(net->AffLeft, unit.row, unit.col, 0.4f);
        FillWindow(net->AffRight, unit.row, unit.col, 0.2f);
        for (int eye = 0; eye < 2; ++eye) {
            Sheet& retina = eye == 0 ? net->RetinaLeft : net->RetinaRight;
            const double lit = LinearPart(eye == 0 ? 0.4f : 0.2f);
            int responding = 0, wrong = 0;
            for (int a = 0; a < 24; ++a)
                for (int b = 0; b < 24; ++b) {
                    retina[a][b] = 1.0f;
                    const double y = net->UnitResponse(false, unit.row, unit.col);
                    retina[a][b] = 0.0f;
                    const bool inside = unit.affRows.Contains(a) && unit.affCols.Contains(b);
                    if (std::abs(y - (inside ? lit : 0.0)) > 1e-12 && ++wrong <= 3)
                        ADD_FAILURE() << "eye " << eye << ", retina cell (" << a << ", " << b << "): " << y;
                    responding += y > 0;
                }
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(responding, unit.affRows.Size() * unit.affCols.Size()) << "eye " << eye;
        }
    }
}

// One active source unit at a time, lateral weights 0.4 over the core and −0.2 over the
// ring: a core source adds 0.9 · 0.4, a ring source subtracts 0.9 · (−0.2), a source
// outside the window adds nothing.
TEST_F(ResponseTest, LateralTermsAreTheCoreAddedAndTheRingSubtracted)
{
    WeightsChanged();
    const double coreResponse = LinearPart(static_cast<float>(GammaAsDouble * 0.4f));
    const double ringResponse = LinearPart(static_cast<float>(-(GammaAsDouble * -0.2f)));
    for (const WindowCase& unit : WindowCases()) {
        SCOPED_TRACE(ToString(unit));
        FillLateralWindow(unit.row, unit.col, 0.4f, -0.2f);
        int core = 0, ring = 0, wrong = 0;
        for (int k = 0; k < 72; ++k)
            for (int l = 0; l < 72; ++l) {
                net->PrevActivity[k][l] = 1.0f;
                const double y = net->UnitResponse(true, unit.row, unit.col);
                net->PrevActivity[k][l] = 0.0f;
                const bool inside = unit.latRows.Contains(k) && unit.latCols.Contains(l);
                const int d = Distance(unit.row, unit.col, k, l);
                const double expected = !inside ? 0.0 : d <= 3 ? coreResponse : ringResponse;
                if (std::abs(y - expected) > 1e-12 && ++wrong <= 3)
                    ADD_FAILURE() << "source (" << k << ", " << l << "): " << y << ", expected " << expected;
                core += std::abs(y - coreResponse) < 1e-12;
                ring += std::abs(y - ringResponse) < 1e-12;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(core, unit.core);
        EXPECT_EQ(ring, unit.ring);
    }
}

TEST_F(ResponseTest, SignsAndStrengthsOfSingleLateralTerms)
{
    WeightsChanged();
    const int r = 36, c = 36;
    // The source (r + dk, c + dl) holds `weight` (when it lies in the window) and
    // `activity`; every other lateral weight of the unit is 100, every other source silent.
    struct Case {
        const char* what;
        int dk, dl;
        bool excitatory;  // whether the source lies in the unit's core
        float weight, activity;
        double net;
    };
    const Case cases[] = {
        {"own position, excitatory", 0, 0, true, 0.2f, 1.0f, GammaAsDouble * 0.2f},
        {"core corner", 3, -3, true, 0.3f, 0.5f, (GammaAsDouble * 0.3f) * 0.5f},
        {"negative core weight lowers", -2, 1, true, -0.2f, 1.0f, GammaAsDouble * -0.2f},
        {"ring, negative inhibitory weight raises", 4, 0, false, -0.2f, 1.0f, GammaAsDouble * 0.2f},
        {"ring", 0, -4, false, -0.1f, 1.0f, GammaAsDouble * 0.1f},
        {"ring corner", -7, 7, false, -0.25f, 0.75f, (GammaAsDouble * 0.25f) * 0.75f},
        {"positive inhibitory weight lowers", 5, 5, false, 0.2f, 1.0f, -GammaAsDouble * 0.2f},
        {"outside the window", 8, 0, true, 0.4f, 1.0f, 0.0},
        {"outside the window, diagonal", -8, -8, false, 0.4f, 1.0f, 0.0},
    };
    for (const Case& x : cases) {
        SCOPED_TRACE(x.what);
        const int k = r + x.dk, l = c + x.dl;
        const bool inside = Distance(r, c, k, l) <= 7;
        EXPECT_EQ(net->InCore(r, c, k, l), x.excitatory && inside);
        FillLateralWindow(r, c, 100.0f, 100.0f);
        if (inside)
            net->Lateral[r][c][k][l] = x.weight;
        // An afferent input of 0.375 puts the net input in the linear part.
        FillRetina(net->RetinaLeft, 0.0f);
        FillWindow(net->AffLeft, r, c, 0.0f);
        net->AffLeft[r][c][12][12] = 0.375f;
        net->RetinaLeft[12][12] = 1.0f;
        net->PrevActivity[k][l] = x.activity;
        const double expected = LinearPart(static_cast<float>(0.375 + x.net));
        EXPECT_NEAR(net->UnitResponse(true, r, c), expected, 1e-12);
        net->PrevActivity[k][l] = 0.0f;
    }
}

// ---- How the net input is rounded ------------------------------------------------------------

// The net input is a float rounded after every single term, the left and the right term
// at one retina position separately, in the window's row-by-row order, with core and
// ring terms interleaved as the sweep meets them. Computed here term by term for many
// units, and against variants that would round or order differently, to show that the
// check tells them apart. (Reordering only shows when partial sums cross powers of two,
// so the afferent input is kept small and the lateral terms large.)
TEST_F(ResponseTest, NetInputIsRoundedAfterEveryTermInWindowOrder)
{
    for (int k = 0; k < 72; ++k)
        for (int l = 0; l < 72; ++l)
            net->PrevActivity[k][l] = 0.01f * static_cast<float>((k * 7 + l * 3) % 10);

    enum Variant { Reference, DoubleSum, EyesTogether, ColumnsOuter, CoreBeforeRing, VariantCount };
    const char* const names[] = {"reference", "one rounding at the end", "both eyes in one term",
                                 "columns in the outer loop", "core terms before ring terms"};
    auto netInput = [&](int r, int c, Variant variant) {
        double sum = 0;  // rounded to float after each term unless DoubleSum
        auto add = [&](double term) { sum = variant == DoubleSum ? sum + term : static_cast<float>(sum + term); };
        const Range rows{std::max(r / 3 - 6, 0), std::min(r / 3 + 6, 23)};
        const Range cols{std::max(c / 3 - 6, 0), std::min(c / 3 + 6, 23)};
        const Range outer = variant == ColumnsOuter ? cols : rows, inner = variant == ColumnsOuter ? rows : cols;
        for (int p = outer.first; p <= outer.last; ++p)
            for (int q = inner.first; q <= inner.last; ++q) {
                const int i = variant == ColumnsOuter ? q : p, j = variant == ColumnsOuter ? p : q;
                const double left = static_cast<double>(net->RetinaLeft[i][j]) * net->AffLeft[r][c][i][j];
                const double right = static_cast<double>(net->RetinaRight[i][j]) * net->AffRight[r][c][i][j];
                if (variant == EyesTogether) {
                    add(left + right);
                } else {
                    add(left);
                    add(right);
                }
            }
        for (int pass = 0; pass < (variant == CoreBeforeRing ? 2 : 1); ++pass)
            for (int k = std::max(r - 7, 0); k <= std::min(r + 7, 71); ++k)
                for (int l = std::max(c - 7, 0); l <= std::min(c + 7, 71); ++l) {
                    const bool core = Distance(r, c, k, l) <= 3;
                    if (variant == CoreBeforeRing && core != (pass == 0))
                        continue;
                    if (core)
                        add((GammaAsDouble * net->Lateral[r][c][k][l]) * net->PrevActivity[k][l]);
                    else
                        add(-((GammaAsDouble * net->Lateral[r][c][k][l]) * net->PrevActivity[k][l]));
                }
        return static_cast<float>(sum);
    };

    int told[VariantCount] = {};
    int usable = 0;
    for (int r = 4; r < 72; r += 9)
        for (int c = 3; c < 72; c += 9) {
            SCOPED_TRACE("unit (" + std::to_string(r) + ", " + std::to_string(c) + ")");
            // The right eye is read exactly like the left one; light it too for this check.
            net->PaintInput(r / 3 - 2, c / 3 + 2, 2.0f);
            for (int i = 0; i < 24; ++i)
                for (int j = 0; j < 24; ++j)
                    net->RetinaRight[i][j] = 0.25f * net->RetinaLeft[i][j];
            net->PaintInput(r / 3, c / 3, 0.6f);
            for (int i = 0; i < 24; ++i)
                for (int j = 0; j < 24; ++j)
                    net->RetinaLeft[i][j] *= 0.25f;
            const float reference = netInput(r, c, Reference);
            if (reference <= 0.1f || reference >= 0.65f) {
                // Outside the linear part the response shows only the side of the threshold.
                EXPECT_EQ(net->UnitResponse(true, r, c), reference < 0.1f ? 0.0 : 1.0);
                continue;
            }
            ++usable;
            EXPECT_NEAR(net->UnitResponse(true, r, c), LinearPart(reference), 1e-12);
            for (int v = DoubleSum; v < VariantCount; ++v)
                told[v] += Bits(netInput(r, c, static_cast<Variant>(v))) != Bits(reference);
        }
    EXPECT_GE(usable, 10);
    for (int v = DoubleSum; v < VariantCount; ++v)
        EXPECT_GT(told[v], 0) << "no unit tells the reference from: " << names[v];
}

// ---- What a response reads and writes --------------------------------------------------------

TEST_F(ResponseTest, AfferentOnlyResponseIgnoresPreviousActivityAndLateralWeights)
{
    WeightsChanged();
    const int r = 30, c = 40;
    net->PaintInput(10, 13, 1.2f);
    const double before = net->UnitResponse(false, r, c);
    ASSERT_GT(before, 0.0);
    ASSERT_LT(before, 1.0);
    FillActivity(net->PrevActivity, 1.0f);
    FillLateralWindow(r, c, 0.05f, -0.05f);
    EXPECT_EQ(net->UnitResponse(false, r, c), before);
    EXPECT_GT(net->UnitResponse(true, r, c), before) << "the same state does reach a lateral response";
}

TEST_F(ResponseTest, UnitResponseChangesNoState)
{
    net->PaintInput(3, 20, 0.9f);
    for (int k = 0; k < 72; ++k)
        for (int l = 0; l < 72; ++l) {
            net->PrevActivity[k][l] = static_cast<float>((k + 2 * l) % 11) / 10;
            net->Activity[k][l] = static_cast<float>((3 * k + l) % 7) / 7;
        }
    const std::uint64_t before = NetworkFingerprint(*net);
    for (const WindowCase& unit : WindowCases()) {
        net->UnitResponse(false, unit.row, unit.col);
        net->UnitResponse(true, unit.row, unit.col);
    }
    EXPECT_EQ(NetworkFingerprint(*net), before);
}

TEST_F(ResponseTest, DarkRetinaGivesNoAfferentResponse)
{
    for (int k = 0; k < 72; ++k)
        for (int l = 0; l < 72; ++l)
            net->Activity[k][l] = 0.5f;
    net->Settle(1);
    for (int k = 0; k < 72; ++k)
        for (int l = 0; l < 72; ++l)
            ASSERT_EQ(Bits(net->Activity[k][l]), 0u) << k << ", " << l;
}

// ---- Settling -----------------------------------------------------------------------------------

TEST_F(ResponseTest, SettleZeroOrLessDoesNothing)
{
    net->PaintInput(12, 12, 0.3f);
    FillActivity(net->Activity, 0.25f);
    FillActivity(net->PrevActivity, 0.75f);
    const std::uint64_t before = NetworkFingerprint(*net);
    CountPumps();
    net->Settle(0);
    net->Settle(-3);
    EXPECT_EQ(PumpCount(), 0);
    EXPECT_EQ(NetworkFingerprint(*net), before);
}

TEST_F(ResponseTest, SettleOneIsTheAfferentPassAlone)
{
    net->PaintInput(7, 16, 2.2f);
    FillActivity(net->PrevActivity, 0.75f);
    CountPumps();
    net->Settle(1);
    EXPECT_EQ(PumpCount(), 5184);
    InstallMessagePump(nullptr);
    int active = 0;
    for (int r = 0; r < 72; ++r)
        for (int c = 0; c < 72; ++c) {
            ASSERT_EQ(net->PrevActivity[r][c], 0.75f) << "PrevActivity untouched";
            ASSERT_EQ(Bits(net->Activity[r][c]), Bits(static_cast<float>(net->UnitResponse(false, r, c))))
                << r << ", " << c;
            ASSERT_GE(net->Activity[r][c], 0.0f);
            ASSERT_LE(net->Activity[r][c], 1.0f);
            active += net->Activity[r][c] > 0;
        }
    EXPECT_GT(active, 0);
}

TEST_F(ResponseTest, SettleTwoAddsOnePassFromTheCompleteFirstPass)
{
    net->PaintInput(12, 9, 1.4f);
    net->Settle(1);
    float afferent[72][72];
    std::memcpy(afferent, net->Activity.Data(), sizeof afferent);

    FillActivity(net->PrevActivity, 0.5f);
    FillActivity(net->Activity, 0.5f);
    CountPumps();
    net->Settle(2);
    EXPECT_EQ(PumpCount(), 2 * 5184);
    InstallMessagePump(nullptr);
    EXPECT_EQ(std::memcmp(net->PrevActivity.Data(), afferent, sizeof afferent), 0)
        << "PrevActivity holds the afferent-only pass";
    int changedByLateral = 0;
    for (int r = 0; r < 72; ++r)
        for (int c = 0; c < 72; ++c) {
            // Every unit of the second pass sees the whole first pass.
            ASSERT_EQ(Bits(net->Activity[r][c]), Bits(static_cast<float>(net->UnitResponse(true, r, c))))
                << r << ", " << c;
            changedByLateral += net->Activity[r][c] != afferent[r][c];
        }
    EXPECT_GT(changedByLateral, 0);
}

TEST_F(ResponseTest, SettleFourRunsOneAfferentAndThreeLateralPasses)
{
    net->PaintInput(5, 5, 0.2f);
    net->Settle(3);
    float third[72][72];
    std::memcpy(third, net->Activity.Data(), sizeof third);
    CountPumps();
    net->Settle(4);
    EXPECT_EQ(PumpCount(), 4 * 5184);
    InstallMessagePump(nullptr);
    EXPECT_EQ(std::memcmp(net->PrevActivity.Data(), third, sizeof third), 0);
    for (int r = 0; r < 72; ++r)
        for (int c = 0; c < 72; ++c) {
            ASSERT_EQ(Bits(net->Activity[r][c]), Bits(static_cast<float>(net->UnitResponse(true, r, c))))
                << r << ", " << c;
            ASSERT_GE(net->Activity[r][c], 0.0f);
            ASSERT_LE(net->Activity[r][c], 1.0f);
        }
}

// The n-th pump of a pass comes before the n-th unit (row-major) is computed.
TEST_F(ResponseTest, EachPumpComesBeforeItsUnitIsComputed)
{
    net->PaintInput(10, 10, 0.5f);
    FillActivity(net->Activity, -1.0f);  // no response is negative
    hookNetwork = net;
    pumpIndex = 0;
    unitsAlreadyComputed = 0;
    InstallMessagePump(CheckUnitNotYetComputed);
    net->Settle(1);
    InstallMessagePump(nullptr);
    EXPECT_EQ(pumpIndex, 5184);
    EXPECT_EQ(unitsAlreadyComputed, 0);
    for (int r = 0; r < 72; ++r)
        for (int c = 0; c < 72; ++c)
            ASSERT_GE(net->Activity[r][c], 0.0f) << r << ", " << c;
}

// A handler that runs inside a pump and changes the input affects the unit responses
// that follow in the same pass: here the first pump darkens the retina, so no unit,
// not even the first, sees the spot.
TEST_F(ResponseTest, ChangesMadeInsideAPumpReachTheFollowingResponses)
{
    WeightsChanged();
    // A spot that unit (0, 0), the first one computed, responds to.
    FillWindow(net->AffLeft, 0, 0, 0.05f);
    net->PaintInput(1, 1, 0.5f);
    ASSERT_GT(net->UnitResponse(false, 0, 0), 0.0);
    hookNetwork = net;
    hookFired = false;
    InstallMessagePump(DarkenRetinaAtFirstPump);
    net->Settle(1);
    EXPECT_TRUE(hookFired);
    for (int r = 0; r < 72; ++r)
        for (int c = 0; c < 72; ++c)
            ASSERT_EQ(net->Activity[r][c], 0.0f) << r << ", " << c;
}

TEST_F(ResponseTest, EachUnitResponsePumpsOnce)
{
    CountPumps();
    net->UnitResponse(false, 0, 0);
    net->UnitResponse(true, 36, 36);
    EXPECT_EQ(PumpCount(), 2);
    net->ComputeSheet(true);
    EXPECT_EQ(PumpCount(), 2 + 5184);
}
