// Lateral wiring by orientation and by ocular dominance, on planted lateral weights and
// planted preference maps, against the definitions written out here.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <vector>

#include "model/LateralWiring.h"
#include "support/TestSupport.h"

using namespace korvel;
using namespace korveltest;

namespace {

constexpr double Pi = 3.141592653589793;
constexpr int Side = 72, Margin = 18;

// Folded orientation difference in degrees, [0, 90].
double Folded(double a, double b)
{
    const double d = std::abs(a - b) * 180 / Pi;
    return std::min(d, 180 - d);
}

// A sheet map (margin 0) with preference(r, c), every unit responsive unless listed.
GratingMap SheetMap(const std::function<double(int r, int c)>& preference,
                    const std::function<bool(int r, int c)>& responsive = [](int, int) { return true; })
{
    GratingMap map;
    map.margin = 0;
    map.side = Side;
    for (int r = 0; r < Side; ++r)
        for (int c = 0; c < Side; ++c) {
            GratingResponse unit;
            unit.responsive = responsive(r, c);
            unit.preference = unit.responsive ? preference(r, c) : 0.0;
            unit.selectivity = unit.responsive ? 0.5 : 0.0;
            map.units.push_back(unit);
        }
    return map;
}

// What the histogram should hold, from its definition: over map units u and sources v ≠ u
// of the group, mass max(w, 0) binned by bin(u, v) (−1: left out), weighted by value(u, v).
struct Expected {
    std::vector<double> fraction;
    double mean = 0, mass = 0, leftOutMass = 0;
    long negatives = 0, leftOut = 0;
};
Expected ExpectedHistogram(const KORVEL& net, bool core, int bins, const std::function<int(int, int, int, int)>& bin,
                           const std::function<double(int, int, int, int)>& value)
{
    Expected e;
    std::vector<double> mass(static_cast<std::size_t>(bins), 0.0);
    double weighted = 0;
    for (int r = Margin; r < Side - Margin; ++r)
        for (int c = Margin; c < Side - Margin; ++c)
            for (int k = std::max(r - 7, 0); k <= std::min(r + 7, Side - 1); ++k)
                for (int l = std::max(c - 7, 0); l <= std::min(c + 7, Side - 1); ++l) {
                    if ((k == r && l == c) || (Distance(r, c, k, l) <= 3) != core)
                        continue;
                    const double w = net.Lateral[r][c][k][l];
                    e.negatives += w < 0;
                    const int b = bin(r, c, k, l);
                    if (b < 0) {
                        ++e.leftOut;
                        e.leftOutMass += std::max(w, 0.0);
                        continue;
                    }
                    mass[static_cast<std::size_t>(b)] += std::max(w, 0.0);
                    weighted += std::max(w, 0.0) * value(r, c, k, l);
                    e.mass += std::max(w, 0.0);
                }
    for (double m : mass)
        e.fraction.push_back(m / e.mass);
    e.mean = weighted / e.mass;
    return e;
}

void ExpectHistogram(const WiringHistogram& got, const Expected& want, const char* name)
{
    ASSERT_EQ(got.fraction.size(), want.fraction.size()) << name;
    for (std::size_t i = 0; i < want.fraction.size(); ++i)
        EXPECT_NEAR(got.fraction[i], want.fraction[i], 1e-12) << name << " bin " << i;
    EXPECT_NEAR(got.meanDifference, want.mean, 1e-9) << name;
    EXPECT_NEAR(got.mass, want.mass, 1e-9 * want.mass) << name;
    EXPECT_EQ(got.negativeWeights, want.negatives) << name;
    EXPECT_EQ(got.leftOutPairs, want.leftOut) << name;
    EXPECT_NEAR(got.leftOutMass, want.leftOutMass, 1e-9 * (1 + want.leftOutMass)) << name;
}

class LateralWiringTest : public ModelTest {
protected:
    // Sets every lateral weight of the map units' windows: core(u, v) at the core positions,
    // ring(u, v) at the ring positions.
    void Wire(const std::function<double(int, int, int, int)>& core, const std::function<double(int, int, int, int)>& ring)
    {
        WeightsChanged();
        for (int r = Margin; r < Side - Margin; ++r)
            for (int c = Margin; c < Side - Margin; ++c)
                for (int k = net->LatFirst(r); k <= net->LatLast(r); ++k)
                    for (int l = net->LatFirst(c); l <= net->LatLast(c); ++l) {
                        if (net->InCore(r, c, k, l))
                            net->Lateral[r][c][k][l] = static_cast<float>(core(r, c, k, l));
                        else
                            net->Lateral[r][c][k][l] = static_cast<float>(ring(r, c, k, l));
                    }
    }
};

}  // namespace

// Like links like, unlike links unlike, and wiring blind to orientation, on random
// preferences: the mass lands in bin 0, in bin 8, or spreads with mean near 45°.
TEST_F(LateralWiringTest, OrientationWiringFollowsThePlantedRule)
{
    std::mt19937 generator(11);
    std::uniform_real_distribution<double> angle(0.0, Pi);
    std::vector<double> preferences(Side * Side);
    for (double& p : preferences)
        p = angle(generator);
    const GratingMap sheet = SheetMap([&](int r, int c) { return preferences[static_cast<std::size_t>(r * Side + c)]; });
    auto delta = [&](int r, int c, int k, int l) {
        return Folded(preferences[static_cast<std::size_t>(r * Side + c)], preferences[static_cast<std::size_t>(k * Side + l)]);
    };
    auto bin = [&](int r, int c, int k, int l) { return std::min(static_cast<int>(delta(r, c, k, l) / 10), 8); };

    using Rule = std::function<double(int, int, int, int)>;
    const Rule like = [&](int r, int c, int k, int l) { return delta(r, c, k, l) < 5 ? 0.3 : 0.0; };
    const Rule unlike = [&](int r, int c, int k, int l) { return delta(r, c, k, l) > 85 ? 0.2 : -0.01; };
    const Rule blind = [](int r, int c, int k, int l) { return 0.1 + 0.01 * ((r + 2 * c + 3 * k + 5 * l) % 7); };
    struct Case {
        const char* name;
        Rule core, ring;
    };
    const Case cases[] = {{"like core, unlike ring", like, unlike}, {"unlike core, blind ring", unlike, blind},
                          {"blind core, like ring", blind, like}};
    for (const Case& test : cases) {
        Wire(test.core, test.ring);
        const LateralWiring wiring = LateralWiringByOrientation(*net, sheet);
        ExpectHistogram(wiring.core, ExpectedHistogram(*net, true, 9, bin, delta), test.name);
        ExpectHistogram(wiring.ring, ExpectedHistogram(*net, false, 9, bin, delta), test.name);
    }
    // The properties the rules plant, read off the first two cases.
    Wire(like, unlike);
    const LateralWiring first = LateralWiringByOrientation(*net, sheet);
    EXPECT_DOUBLE_EQ(first.core.fraction[0], 1.0);
    EXPECT_LT(first.core.meanDifference, 5.0);
    EXPECT_DOUBLE_EQ(first.ring.fraction[8], 1.0);
    EXPECT_GT(first.ring.meanDifference, 85.0);
    EXPECT_GT(first.ring.negativeWeights, 0);
    Wire(blind, blind);
    const LateralWiring second = LateralWiringByOrientation(*net, sheet);
    EXPECT_NEAR(second.core.meanDifference, 45.0, 2.0);
    EXPECT_NEAR(second.ring.meanDifference, 45.0, 1.0);
    EXPECT_EQ(second.core.negativeWeights, 0);
}

// Sources outside the map take the sheet's preferences; unresponsive units leave their
// pairs out; a difference of exactly 90° falls into the last bin.
TEST_F(LateralWiringTest, OutsideSourcesUnresponsiveUnitsAndTheLastBin)
{
    auto inMap = [](int r, int c) { return r >= Margin && r < Side - Margin && c >= Margin && c < Side - Margin; };
    // 0 inside the map, π/2 outside; units on the diagonal r = c + 4 answer nothing.
    auto unresponsive = [](int r, int c) { return r == c + 4; };
    const GratingMap sheet = SheetMap([&](int r, int c) { return inMap(r, c) ? 0.0 : Pi / 2; },
                                      [&](int r, int c) { return !unresponsive(r, c); });
    Wire([](int, int, int, int) { return 1.0; }, [](int r, int, int k, int) { return (r + k) % 5 == 0 ? -0.5 : 2.0; });
    const LateralWiring wiring = LateralWiringByOrientation(*net, sheet);
    auto bin = [&](int r, int c, int k, int l) {
        if (unresponsive(r, c) || unresponsive(k, l))
            return -1;
        return inMap(k, l) ? 0 : 8;
    };
    auto value = [&](int, int, int k, int l) { return inMap(k, l) ? 0.0 : 90.0; };
    ExpectHistogram(wiring.core, ExpectedHistogram(*net, true, 9, bin, value), "core");
    ExpectHistogram(wiring.ring, ExpectedHistogram(*net, false, 9, bin, value), "ring");
    EXPECT_GT(wiring.ring.fraction[8], 0.0);
    EXPECT_GT(wiring.core.leftOutPairs, 0);

    // The preferences as far as the lateral windows reach (margin 18 − InhRadius) give the
    // same; a map that stops short of the sources is refused.
    const int reach = Margin - net->InhRadius;
    const LateralWiring reached = LateralWiringByOrientation(*net, InnerGratingMap(sheet, reach));
    EXPECT_EQ(reached.core.fraction, wiring.core.fraction);
    EXPECT_EQ(reached.ring.meanDifference, wiring.ring.meanDifference);
    EXPECT_THROW(LateralWiringByOrientation(*net, InnerGratingMap(sheet, reach + 1)), std::invalid_argument);
}

// Ocular dominance −1 on even columns and +1 on odd ones: differences 0 (bin 0) and
// exactly 2 (the last bin).
TEST_F(LateralWiringTest, OcularWiringBinsTheDominanceDifference)
{
    std::vector<double> ocular(Side * Side);
    for (int r = 0; r < Side; ++r)
        for (int c = 0; c < Side; ++c)
            ocular[static_cast<std::size_t>(r * Side + c)] = c % 2 ? 1.0 : -1.0;
    // The core links the same eye only, the ring both, with a few negative weights.
    Wire([](int, int c, int, int l) { return (c - l) % 2 == 0 ? 0.4 : 0.0; },
         [](int r, int c, int k, int l) { return (r * c + k + l) % 9 == 0 ? -0.2 : 0.1 + 0.05 * (k % 3); });
    const LateralWiring wiring = LateralWiringByOcularDominance(*net, ocular);
    auto bin = [](int, int c, int, int l) { return (c - l) % 2 == 0 ? 0 : 9; };
    auto value = [](int, int c, int, int l) { return (c - l) % 2 == 0 ? 0.0 : 2.0; };
    ExpectHistogram(wiring.core, ExpectedHistogram(*net, true, 10, bin, value), "core");
    ExpectHistogram(wiring.ring, ExpectedHistogram(*net, false, 10, bin, value), "ring");
    EXPECT_DOUBLE_EQ(wiring.core.fraction[0], 1.0);
    EXPECT_EQ(wiring.core.meanDifference, 0.0);
    EXPECT_GT(wiring.ring.fraction[9], 0.3);
}
