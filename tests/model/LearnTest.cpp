// Hebbian learning with divisive normalisation of each of a unit's four weight groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "support/TestSupport.h"

using namespace korvel;

using namespace korveltest;

namespace {

struct GroupSums {
    long double left = 0, right = 0, core = 0, ring = 0;
    long double leftAbs = 0, rightAbs = 0, coreAbs = 0, ringAbs = 0;
    int coreCount = 0, ringCount = 0, affCount = 0;
};

// Sums of a unit's groups, in long double, with its windows written out here.
GroupSums Sums(const KORVEL& net, int r, int c)
{
    GroupSums s;
    const int rowCentre = r / 3, colCentre = c / 3;
    for (int a = std::max(rowCentre - 6, 0); a <= std::min(rowCentre + 6, 23); ++a)
        for (int b = std::max(colCentre - 6, 0); b <= std::min(colCentre + 6, 23); ++b) {
            s.left += net.AffLeft[r][c][a][b];
            s.right += net.AffRight[r][c][a][b];
            s.leftAbs += std::fabs(net.AffLeft[r][c][a][b]);
            s.rightAbs += std::fabs(net.AffRight[r][c][a][b]);
            ++s.affCount;
        }
    for (int k = std::max(r - 7, 0); k <= std::min(r + 7, 71); ++k)
        for (int l = std::max(c - 7, 0); l <= std::min(c + 7, 71); ++l) {
            if (Distance(r, c, k, l) <= 3) {
                s.core += net.Lateral[r][c][k][l];
                s.coreAbs += std::fabs(net.Lateral[r][c][k][l]);
                ++s.coreCount;
            } else {
                s.ring += net.Lateral[r][c][k][l];
                s.ringAbs += std::fabs(net.Lateral[r][c][k][l]);
                ++s.ringCount;
            }
        }
    return s;
}

// A normalised group sums to 1 up to the float rounding of its sum and of its weights.
void ExpectSumsToOne(long double sum, long double absoluteSum, int count, const char* group, int r, int c)
{
    const long double tolerance = (count + 2) * 1.2e-7L * absoluteSum;
    EXPECT_NEAR(static_cast<double>(sum), 1.0, static_cast<double>(tolerance))
        << group << " group of unit (" << r << ", " << c << ")";
}

class LearnTest : public ModelTest {
protected:
    // The input and settled response of one training iteration.
    void SettleOnSpot(int row, int col, float angle)
    {
        net->PaintInput(row, col, angle);
        net->Settle(net->SettlePasses);
    }

    // Unit (36, 36): afferent window rows and columns 6–18, lateral window 29–43.
    static constexpr int R = 36, C = 36;
    void ClearGroupsOfUnit()
    {
        for (int a = 6; a <= 18; ++a)
            for (int b = 6; b <= 18; ++b)
                net->AffLeft[R][C][a][b] = net->AffRight[R][C][a][b] = 0.0f;
        for (int k = 29; k <= 43; ++k)
            for (int l = 29; l <= 43; ++l)
                net->Lateral[R][C][k][l] = 0.0f;
    }
};

}  // namespace

// After one call every group of every unit sums to 1, whatever it summed to before,
// negative sums included; and only the weight groups change.
TEST_F(LearnTest, EveryGroupOfEveryUnitSumsToOneAfterwards)
{
    WeightsChanged();
    SettleOnSpot(11, 14, 0.8f);
    float retinaLeft[24][24], activity[72][72], prevActivity[72][72];
    std::memcpy(retinaLeft, net->RetinaLeft.Data(), sizeof retinaLeft);
    std::memcpy(activity, net->Activity.Data(), sizeof activity);
    std::memcpy(prevActivity, net->PrevActivity.Data(), sizeof prevActivity);
    std::vector<bool> negativeCore(5184), negativeRing(5184);
    int negativeGroups = 0;
    for (int r = 0; r < 72; ++r)
        for (int c = 0; c < 72; ++c) {
            const GroupSums s = Sums(*net, r, c);
            negativeCore[r * 72 + c] = s.core < -0.01L;
            negativeRing[r * 72 + c] = s.ring < -0.01L;
            negativeGroups += negativeCore[r * 72 + c] + negativeRing[r * 72 + c];
        }
    ASSERT_GT(negativeGroups, 1000) << "zero-mean lateral weights give many negative sums";

    CountPumps();
    net->Learn();
    EXPECT_EQ(PumpCount(), 0) << "learning does not pump";

    for (int r = 0; r < 72; ++r)
        for (int c = 0; c < 72; ++c) {
            const GroupSums s = Sums(*net, r, c);
            ASSERT_TRUE(std::isfinite(static_cast<double>(s.leftAbs + s.rightAbs + s.coreAbs + s.ringAbs)))
                << r << ", " << c;
            ExpectSumsToOne(s.left, s.leftAbs, s.affCount, "left", r, c);
            ExpectSumsToOne(s.right, s.rightAbs, s.affCount, "right", r, c);
            ExpectSumsToOne(s.core, s.coreAbs, s.coreCount, "core", r, c);
            ExpectSumsToOne(s.ring, s.ringAbs, s.ringCount, "ring", r, c);
        }
    EXPECT_EQ(net->StepCount, 0);
    EXPECT_EQ(std::memcmp(net->RetinaLeft.Data(), retinaLeft, sizeof retinaLeft), 0);
    EXPECT_EQ(std::memcmp(net->Activity.Data(), activity, sizeof activity), 0);
    EXPECT_EQ(std::memcmp(net->PrevActivity.Data(), prevActivity, sizeof prevActivity), 0);
    for (int i = 0; i < 24; ++i)
        for (int j = 0; j < 24; ++j)
            ASSERT_EQ(Bits(net->RetinaRight[i][j]), 0u);
}

// The update of a unit computed here term by term: each group sum a float rounded at
// every position in the window's row-by-row order, each numerator formed again at full
// precision and divided by the float sum. Variants that round or order differently are
// computed too, to show that the comparison tells them apart.
TEST_F(LearnTest, UpdateFollowsTheGroupArithmeticTermByTerm)
{
    WeightsChanged();
    SettleOnSpot(12, 12, 0.8f);
    enum Variant { Reference, DoubleSums, ColumnsOuter, FloatNumerators, VariantCount };
    const char* const names[] = {"reference", "sums in double", "columns in the outer loop",
                                 "numerators rounded to float"};
    // A unit's windows as dense grids of the retina (24 × 24) and the sheet (72 × 72).
    struct Weights {
        std::vector<float> left, right, lateral;
    };
    auto weightsOf = [&](int r, int c) {
        return Weights{DenseWindow(net->AffLeft, r, c, 24), DenseWindow(net->AffRight, r, c, 24),
                       DenseWindow(net->Lateral, r, c, 72)};
    };
    const double etaA = net->AfferentRate(0), etaE = net->ExcRate(0), etaI = net->InhRate(0);
    // New weights of unit (r, c) from its old weights, for one variant.
    auto update = [&](int r, int c, const Weights& old, Variant variant) {
        Weights next = old;
        const double y = net->Activity[r][c];
        auto accumulate = [&](double sum, double numerator) {
            return variant == DoubleSums ? sum + numerator : static_cast<double>(static_cast<float>(numerator + sum));
        };
        auto divide = [&](double numerator, double sum) {
            const double n = variant == FloatNumerators ? static_cast<float>(numerator) : numerator;
            return static_cast<float>(n / static_cast<float>(sum));
        };
        const Range rows{std::max(r / 3 - 6, 0), std::min(r / 3 + 6, 23)};
        const Range cols{std::max(c / 3 - 6, 0), std::min(c / 3 + 6, 23)};
        const bool columnsOuter = variant == ColumnsOuter;
        const Range outer = columnsOuter ? cols : rows, inner = columnsOuter ? rows : cols;
        double leftSum = 0, rightSum = 0;
        for (int p = outer.first; p <= outer.last; ++p)
            for (int q = inner.first; q <= inner.last; ++q) {
                const int a = columnsOuter ? q : p, b = columnsOuter ? p : q, i = a * 24 + b;
                leftSum = accumulate(leftSum, (etaA * y) * net->RetinaLeft[a][b] + old.left[i]);
                rightSum = accumulate(rightSum, (etaA * y) * net->RetinaRight[a][b] + old.right[i]);
            }
        for (int a = rows.first; a <= rows.last; ++a)
            for (int b = cols.first; b <= cols.last; ++b) {
                const int i = a * 24 + b;
                next.left[i] = divide((etaA * y) * net->RetinaLeft[a][b] + old.left[i], leftSum);
                next.right[i] = divide((etaA * y) * net->RetinaRight[a][b] + old.right[i], rightSum);
            }
        const Range latRows{std::max(r - 7, 0), std::min(r + 7, 71)}, latCols{std::max(c - 7, 0), std::min(c + 7, 71)};
        const Range latOuter = columnsOuter ? latCols : latRows, latInner = columnsOuter ? latRows : latCols;
        double coreSum = 0, ringSum = 0;
        for (int p = latOuter.first; p <= latOuter.last; ++p)
            for (int q = latInner.first; q <= latInner.last; ++q) {
                const int k = columnsOuter ? q : p, l = columnsOuter ? p : q, i = k * 72 + l;
                if (Distance(r, c, k, l) <= 3)
                    coreSum = accumulate(coreSum, (etaE * y) * net->Activity[k][l] + old.lateral[i]);
                else
                    ringSum = accumulate(ringSum, (etaI * y) * net->Activity[k][l] + old.lateral[i]);
            }
        for (int k = latRows.first; k <= latRows.last; ++k)
            for (int l = latCols.first; l <= latCols.last; ++l) {
                const int i = k * 72 + l;
                if (Distance(r, c, k, l) <= 3)
                    next.lateral[i] = divide((etaE * y) * net->Activity[k][l] + old.lateral[i], coreSum);
                else
                    next.lateral[i] = divide((etaI * y) * net->Activity[k][l] + old.lateral[i], ringSum);
            }
        return next;
    };

    std::vector<std::pair<int, int>> units;
    for (const WindowCase& unit : WindowCases())
        units.emplace_back(unit.row, unit.col);
    for (int r = 30; r <= 42; r += 3)
        for (int c = 30; c <= 42; c += 4)
            units.emplace_back(r, c);
    std::vector<Weights> before;
    for (const auto& [r, c] : units)
        before.push_back(weightsOf(r, c));
    int active = 0;
    for (const auto& [r, c] : units)
        active += net->Activity[r][c] > 0;
    ASSERT_GT(active, 5) << "units with a Hebbian term";

    net->Learn();
    int told[VariantCount] = {};
    for (std::size_t u = 0; u < units.size(); ++u) {
        const auto [r, c] = units[u];
        SCOPED_TRACE("unit (" + std::to_string(r) + ", " + std::to_string(c) + ")");
        const Weights now = weightsOf(r, c);
        const Weights expected = update(r, c, before[u], Reference);
        auto same = [](const Weights& x, const Weights& y) {
            return std::memcmp(x.left.data(), y.left.data(), 576 * 4) == 0 &&
                   std::memcmp(x.right.data(), y.right.data(), 576 * 4) == 0 &&
                   std::memcmp(x.lateral.data(), y.lateral.data(), 5184 * 4) == 0;
        };
        EXPECT_TRUE(same(now, expected));
        for (int v = DoubleSums; v < VariantCount; ++v)
            told[v] += !same(update(r, c, before[u], static_cast<Variant>(v)), expected);
    }
    for (int v = DoubleSums; v < VariantCount; ++v)
        EXPECT_GT(told[v], 0) << "no unit tells the reference from: " << names[v];
}

// With no activity there is no Hebbian term: every weight is its old value divided by
// its group's sum. A group with a negative sum turns every weight's sign, and a group
// that sums to 1 already changes by rounding only.
TEST_F(LearnTest, WithoutActivityGroupsAreOnlyRescaled)
{
    WeightsChanged();
    net->PaintInput(12, 12, 1.0f);  // a lit retina, but no activity
    int negative = -1, positive = -1;
    for (int unit = 0; unit < 5184 && (negative < 0 || positive < 0); ++unit) {
        const long double core = Sums(*net, unit / 72, unit % 72).core;
        if (core < -0.05L && negative < 0)
            negative = unit;
        if (core > 0.05L && positive < 0)
            positive = unit;
    }
    ASSERT_GE(negative, 0);
    ASSERT_GE(positive, 0);
    // The units' old lateral weights, by source cell.
    auto windowOf = [&](int unit) {
        std::vector<std::vector<float>> old(72, std::vector<float>(72, 0.0f));
        const int r = unit / 72, c = unit % 72;
        for (int k = net->LatFirst(r); k <= net->LatLast(r); ++k)
            for (int l = net->LatFirst(c); l <= net->LatLast(c); ++l)
                old[k][l] = net->Lateral[r][c][k][l];
        return old;
    };
    const auto oldNegative = windowOf(negative), oldPositive = windowOf(positive);

    net->Learn();
    for (const auto& [unit, old, sign] : {std::tuple{negative, &oldNegative, -1.0}, std::tuple{positive, &oldPositive, 1.0}}) {
        const int r = unit / 72, c = unit % 72;
        SCOPED_TRACE("unit (" + std::to_string(r) + ", " + std::to_string(c) + ")");
        // One common factor 1 / sum, of the sum's sign, for the whole group.
        double factor = 0;
        for (int k = std::max(r - 3, 0); k <= std::min(r + 3, 71); ++k)
            for (int l = std::max(c - 3, 0); l <= std::min(c + 3, 71); ++l) {
                const float before = (*old)[k][l];
                const float now = net->Lateral[r][c][k][l];
                ASSERT_NE(before, 0.0f);
                if (factor == 0)
                    factor = static_cast<double>(now) / before;
                EXPECT_NEAR(static_cast<double>(now) / before, factor, 2e-7 * std::fabs(factor)) << k << ", " << l;
                EXPECT_EQ(std::signbit(now), sign < 0 ? !std::signbit(before) : std::signbit(before)) << k << ", " << l;
            }
        EXPECT_GT(factor * sign, 0.0);
    }

    // Now every group sums to 1: a second call changes weights by rounding only.
    const std::vector<float> once(net->AffLeft.Data(), net->AffLeft.Data() + net->AffLeft.Count());
    const std::vector<float> lateralOnce(net->Lateral.Data(), net->Lateral.Data() + net->Lateral.Count());
    net->Learn();
    for (int r = 0; r < 72; ++r)
        for (int c = 0; c < 72; ++c)
            for (int a = net->AffFirst(r); a <= net->AffLast(r); ++a)
                for (int b = net->AffFirst(c); b <= net->AffLast(c); ++b) {
                    const float first = once[net->AffLeft.Index(r, c, a, b)];
                    ASSERT_NEAR(net->AffLeft[r][c][a][b], first, 2e-5 * first) << r << ", " << c;
                }
    // Ring groups of unit row 0, whose sums may have been small and of either sign: the
    // relative change is bounded by the rounding of a sum of such weights.
    for (int c = 0; c < 72; ++c) {
        const GroupSums s = Sums(*net, 0, c);
        const double relative = static_cast<double>((s.ringCount + 2) * 1.2e-7L * s.ringAbs);
        for (int k = 0; k <= 7; ++k)
            for (int l = std::max(c - 7, 0); l <= std::min(c + 7, 71); ++l)
                if (Distance(0, c, k, l) > 3) {
                    const float first = lateralOnce[net->Lateral.Index(0, c, k, l)];
                    ASSERT_NEAR(net->Lateral[0][c][k][l], first, relative * std::fabs(first) + 1e-30)
                        << "unit (0, " << c << ") at (" << k << ", " << l << ")";
                }
    }
}

// A core group that sums to exactly −0.5, for a unit with y = 0: every weight becomes −2
// times its old value, exactly, and the group sums to 1.
TEST_F(LearnTest, CoreGroupSummingToMinusOneHalfIsScaledByMinusTwo)
{
    WeightsChanged();
    ClearGroupsOfUnit();
    // Multiples of 1/1024: every partial sum is exact, in any order.
    float old[72][72] = {};
    long total = 0;
    int n = 0;
    for (int k = 33; k <= 39; ++k)
        for (int l = 33; l <= 39; ++l) {
            const int units = (k == 39 && l == 39) ? 0 : ((k * 5 + l * 3) % 9) - 4;
            old[k][l] = static_cast<float>(units) / 1024;
            total += units;
            ++n;
        }
    old[39][39] = static_cast<float>(-512 - total) / 1024;
    for (int k = 33; k <= 39; ++k)
        for (int l = 33; l <= 39; ++l)
            net->Lateral[R][C][k][l] = old[k][l];
    ASSERT_EQ(n, 49);
    net->Activity[R][C] = 0.0f;
    net->Activity[R + 1][C] = 1.0f;  // neighbours' activity does not matter when y = 0

    net->Learn();
    long double sum = 0;
    for (int k = 33; k <= 39; ++k)
        for (int l = 33; l <= 39; ++l) {
            EXPECT_EQ(net->Lateral[R][C][k][l], -2 * old[k][l]) << k << ", " << l;
            sum += net->Lateral[R][C][k][l];
        }
    EXPECT_EQ(static_cast<double>(sum), 1.0);
}

// A group whose float sum is exactly zero keeps its numerators undivided: no infinity
// or NaN enters the weights.
TEST_F(LearnTest, GroupWithAZeroSumKeepsItsNumeratorsUndivided)
{
    WeightsChanged();
    ClearGroupsOfUnit();
    // The unit is active, its neighbours are not; one retina cell is lit.
    net->Activity[R][C] = 1.0f;
    net->RetinaLeft[6][6] = 1.0f;
    // Left group: the first position gets the Hebbian term 0.007 · 1 · 1; the second
    // cancels the float sum of the first numerator exactly.
    const double firstNumerator = 0.007 + static_cast<double>(0.01f);
    const float cancel = -static_cast<float>(firstNumerator);
    net->AffLeft[R][C][6][6] = 0.01f;
    net->AffLeft[R][C][6][7] = cancel;
    // Right group: all zero (the right eye is dark), a zero sum of zero numerators.
    // Ring group: +3/8 and −3/8, and the ring sources are inactive.
    net->Lateral[R][C][29][29] = 0.375f;
    net->Lateral[R][C][43][43] = -0.375f;
    // Core group: the unit's own weight; the Hebbian term 0.002 · 1 · 1 makes a normal sum.
    net->Lateral[R][C][R][C] = 0.5f;
    net->Lateral[R][C][R][C + 1] = 0.5f;

    net->Learn();
    EXPECT_EQ(net->AffLeft[R][C][6][6], static_cast<float>(firstNumerator));
    EXPECT_EQ(net->AffLeft[R][C][6][7], cancel);
    EXPECT_EQ(net->Lateral[R][C][29][29], 0.375f);
    EXPECT_EQ(net->Lateral[R][C][43][43], -0.375f);
    const float coreSum = static_cast<float>(0.5 + static_cast<float>(0.002 + 0.5));
    EXPECT_EQ(net->Lateral[R][C][R][C], static_cast<float>((0.002 + 0.5) / coreSum));
    EXPECT_EQ(net->Lateral[R][C][R][C + 1], static_cast<float>(0.5 / coreSum));
    for (int a = 6; a <= 18; ++a)
        for (int b = 6; b <= 18; ++b) {
            ASSERT_TRUE(std::isfinite(net->AffLeft[R][C][a][b]));
            ASSERT_EQ(Bits(net->AffRight[R][C][a][b]), 0u) << a << ", " << b;
            if (a != 6 || b > 7) {
                ASSERT_EQ(Bits(net->AffLeft[R][C][a][b]), 0u) << a << ", " << b;
            }
        }
    for (int k = 29; k <= 43; ++k)
        for (int l = 29; l <= 43; ++l)
            ASSERT_TRUE(std::isfinite(net->Lateral[R][C][k][l]));
}

// A unit and a core neighbour both at activity 1: that weight's numerator is the old
// weight plus the excitatory rate; a ring neighbour at 1 gets the inhibitory rate; an
// afferent weight gets rate · y · retina value.
TEST_F(LearnTest, HebbianTermsOfSingleConnections)
{
    WeightsChanged();
    ClearGroupsOfUnit();
    net->Activity[R][C] = 1.0f;
    net->Activity[R + 1][C + 2] = 1.0f;  // core neighbour
    net->Activity[R][C + 5] = 1.0f;      // ring neighbour
    net->RetinaLeft[12][12] = 0.5f;
    const double etaA = 0.007, etaE = 0.002, etaI = static_cast<double>(0.00025f);

    net->Lateral[R][C][R][C] = 0.25f;
    net->Lateral[R][C][R + 1][C + 2] = 0.25f;
    net->Lateral[R][C][R + 3][C - 3] = 0.5f;
    net->Lateral[R][C][30][30] = 0.5f;
    net->Lateral[R][C][R][C + 5] = 0.5f;
    net->AffLeft[R][C][6][6] = 0.5f;
    net->AffLeft[R][C][12][12] = 0.5f;

    // Group sums in window order, rounded to float at every position.
    const float coreSum = static_cast<float>(
        (0.25 + etaE) + static_cast<float>((0.25 + etaE) + 0.0f));  // (36,36), then (37,38); (39,33) adds 0.5
    const float coreTotal = static_cast<float>(0.5 + coreSum);
    const float ringSum = static_cast<float>((0.5 + etaI) + 0.5f);  // (30,30), then (36,41)
    const float leftSum = static_cast<float>((etaA * 0.5 + 0.5) + 0.5f);  // (6,6), then (12,12)

    net->Learn();
    EXPECT_EQ(net->Lateral[R][C][R][C], static_cast<float>((0.25 + etaE) / coreTotal));
    EXPECT_EQ(net->Lateral[R][C][R + 1][C + 2], static_cast<float>((0.25 + etaE) / coreTotal));
    EXPECT_EQ(net->Lateral[R][C][R + 3][C - 3], static_cast<float>(0.5 / coreTotal));
    EXPECT_EQ(net->Lateral[R][C][30][30], static_cast<float>(0.5 / ringSum));
    EXPECT_EQ(net->Lateral[R][C][R][C + 5], static_cast<float>((0.5 + etaI) / ringSum));
    EXPECT_EQ(net->AffLeft[R][C][6][6], static_cast<float>(0.5 / leftSum));
    EXPECT_EQ(net->AffLeft[R][C][12][12], static_cast<float>((etaA * 0.5 + 0.5) / leftSum));
}

// The rates are used whatever their sign. With one lit retina cell p and y = 1, the new
// weight at p relative to an unlit position q of equal old weight w is (w + ηA) / w.
TEST_F(LearnTest, RatesAreUsedWhateverTheirSign)
{
    WeightsChanged();
    struct Case {
        int step;
        double afferentRate, excitatoryRate;
    };
    const Case cases[] = {
        {0, 0.007, 0.002},
        {10000, 0.00425, 0.0015},
        {30000, -0.00125, 0.0005},   // the afferent rate has turned negative
        {50000, -0.00675, -0.0005},  // and so has the excitatory one
    };
    const float w = 1.0f / 128;
    for (const Case& x : cases) {
        SCOPED_TRACE("step " + std::to_string(x.step));
        ClearGroupsOfUnit();
        net->Activity.Fill(0.0f);
        net->RetinaLeft.Fill(0.0f);
        net->StepCount = x.step;
        net->Activity[R][C] = 1.0f;
        net->Activity[R + 2][C] = 1.0f;
        net->RetinaLeft[10][10] = 1.0f;
        net->AffLeft[R][C][10][10] = net->AffLeft[R][C][10][11] = w;
        net->Lateral[R][C][R + 2][C] = net->Lateral[R][C][R - 2][C] = w;
        net->Lateral[R][C][R][C] = 0.25f;
        net->Learn();
        EXPECT_NEAR(net->AffLeft[R][C][10][10] / net->AffLeft[R][C][10][11], (w + x.afferentRate) / w, 1e-6);
        EXPECT_NEAR(net->Lateral[R][C][R + 2][C] / net->Lateral[R][C][R - 2][C], (w + x.excitatoryRate) / w, 1e-6);
        EXPECT_EQ(net->StepCount, x.step) << "learning leaves the step count alone";
    }
}

// The right eye is dark, so its group is only rescaled: proportional to its old values
// after the first call, unchanged up to rounding after the second.
TEST_F(LearnTest, RightGroupIsOnlyRescaled)
{
    WeightsChanged();
    const std::vector<float> initial(net->AffRight.Data(), net->AffRight.Data() + net->AffRight.Count());
    SettleOnSpot(6, 18, 1.9f);
    net->Learn();
    const std::vector<float> once(net->AffRight.Data(), net->AffRight.Data() + net->AffRight.Count());
    SettleOnSpot(15, 4, 0.3f);
    net->Learn();
    for (int r = 0; r < 72; ++r)
        for (int c = 0; c < 72; ++c) {
            long double oldSum = 0;
            for (int a = net->AffFirst(r); a <= net->AffLast(r); ++a)
                for (int b = net->AffFirst(c); b <= net->AffLast(c); ++b)
                    oldSum += initial[net->AffRight.Index(r, c, a, b)];
            for (int a = net->AffFirst(r); a <= net->AffLast(r); ++a)
                for (int b = net->AffFirst(c); b <= net->AffLast(c); ++b) {
                    const std::size_t i = net->AffRight.Index(r, c, a, b);
                    ASSERT_NEAR(once[i], initial[i] / oldSum, 2e-5 * once[i] + 1e-12) << r << ", " << c;
                    ASSERT_NEAR(net->AffRight[r][c][a][b], once[i], 2e-5 * once[i]) << r << ", " << c;
                }
        }
}
