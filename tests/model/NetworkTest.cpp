// Construction of a network: parameters, layout, window terms, schedules and the
// initial weights with the order in which they are drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <climits>
#include <cmath>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

#include "support/TestSupport.h"

using namespace korvel;

using namespace korveltest;

namespace {

// Window rows (or columns) written out from the sheet geometry: the retina row under
// cortex row x is x · 24 / 72 rounded down, the afferent window reaches 6 either side,
// the lateral window 7, and both are clipped to their sheet.
Range AfferentRange(int x)
{
    const int centre = x * 24 / 72;
    return {centre - 6 < 0 ? 0 : centre - 6, centre + 6 > 23 ? 23 : centre + 6};
}

Range LateralRange(int x) { return {x - 7 < 0 ? 0 : x - 7, x + 7 > 71 ? 71 : x + 7}; }

// Records the generator state at every pump.
std::vector<std::uint32_t>* pumpStates = nullptr;
void RecordState() { pumpStates->push_back(RandomState()); }

class NetworkTest : public ModelTest {};

}  // namespace

TEST_F(NetworkTest, NewNetworkHasItsParametersAndEmptySheets)
{
    const KORVEL& fresh = RebuildNetworkFromState(SharedSeed);
    EXPECT_EQ(fresh.SigmaLong, 7.5f);
    EXPECT_EQ(fresh.SigmaShort, 1.5f);
    EXPECT_EQ(fresh.GammaExc, 0.89999998f);
    EXPECT_EQ(fresh.GammaInh, 0.89999998f);
    EXPECT_EQ(fresh.CortexSize, 72);
    EXPECT_EQ(fresh.RetinaSize, 24);
    EXPECT_EQ(fresh.AffRadius, 6);
    EXPECT_EQ(fresh.SettlePasses, 4);
    EXPECT_EQ(fresh.StepCount, 0);
    EXPECT_EQ(fresh.ExcRadius, 3);
    EXPECT_EQ(fresh.InhRadius, 7);
    EXPECT_EQ(fresh.LogStream, nullptr);
    // The schedule constants and the right eye.
    EXPECT_EQ(fresh.Schedule.AfferentRateStart, 0.007);
    EXPECT_EQ(fresh.Schedule.AfferentRateSlope, 0.0055);
    EXPECT_EQ(fresh.Schedule.ExcRateStart, 0.002);
    EXPECT_EQ(fresh.Schedule.ExcRateSlope, 0.001);
    EXPECT_EQ(fresh.Schedule.LowerThresholdStart, 0.1);
    EXPECT_EQ(fresh.Schedule.LowerThresholdSlope, 0.14);
    EXPECT_EQ(fresh.Schedule.UpperThresholdStart, 0.65);
    EXPECT_EQ(fresh.Schedule.UpperThresholdSlope, 0.17);
    EXPECT_EQ(fresh.Schedule.ScheduleScale, 5e-5);
    EXPECT_EQ(fresh.Schedule.InhRateValue, 0.00025f);
    EXPECT_EQ(fresh.RightEye, korvel::RightEyeInput::Dark);
    // Retinas of 24 × 24 and sheets of 72 × 72 cells, every cell +0.
    for (const Sheet* retina : {&fresh.RetinaLeft, &fresh.RetinaRight}) {
        EXPECT_EQ(retina->Rows(), 24);
        EXPECT_EQ(retina->Cols(), 24);
        EXPECT_EQ(retina->Cells(), 576u);
    }
    for (const Sheet* sheet : {&fresh.Activity, &fresh.PrevActivity}) {
        EXPECT_EQ(sheet->Rows(), 72);
        EXPECT_EQ(sheet->Cols(), 72);
        EXPECT_EQ(sheet->Bytes(), 5184u * sizeof(float));
    }
    for (int i = 0; i < 24; ++i)
        for (int j = 0; j < 24; ++j) {
            EXPECT_EQ(Bits(fresh.RetinaLeft[i][j]), 0u);
            EXPECT_EQ(Bits(fresh.RetinaRight[i][j]), 0u);
        }
    for (int r = 0; r < 72; ++r)
        for (int c = 0; c < 72; ++c) {
            EXPECT_EQ(Bits(fresh.Activity[r][c]), 0u);
            EXPECT_EQ(Bits(fresh.PrevActivity[r][c]), 0u);
        }
}

// The network holds its sheets and the weights of its windows and nothing more: the
// stores hold as many floats as the windows written out from the geometry have positions.
TEST_F(NetworkTest, StoresHoldTheWindowPositionsOnly)
{
    long afferent = 0, lateral = 0;
    for (int r = 0; r < 72; ++r)
        for (int c = 0; c < 72; ++c) {
            afferent += AfferentRange(r).Size() * AfferentRange(c).Size();
            lateral += LateralRange(r).Size() * LateralRange(c).Size();
        }
    EXPECT_EQ(afferent, 656100);
    EXPECT_EQ(lateral, 1048576);
    EXPECT_EQ(net->AffLeft.Count(), 656100u);
    EXPECT_EQ(net->AffRight.Count(), 656100u);
    EXPECT_EQ(net->Lateral.Count(), 1048576u);
    // The weights live outside the object: it is small, whatever the windows hold.
    EXPECT_LT(sizeof(KORVEL), 4096u);
    EXPECT_FALSE(std::is_polymorphic_v<KORVEL>);
}

// A network is an ordinary value: a copy, by construction or by assignment, holds the same
// sheets and weights in memory of its own.
TEST_F(NetworkTest, CopiesAreIndependentNetworks)
{
    static_assert(std::is_copy_constructible_v<KORVEL> && std::is_copy_assignable_v<KORVEL>);
    net->PaintInput(12, 12, 0.5f);
    net->Activity[3][4] = 0.25f;
    const auto copy = std::make_unique<KORVEL>(*net);
    auto assigned = std::make_unique<KORVEL>();
    *assigned = *net;
    for (KORVEL* other : {copy.get(), assigned.get()}) {
        EXPECT_EQ(NetworkFingerprint(*other), NetworkFingerprint(*net));
        EXPECT_NE(other->AffLeft.Data(), net->AffLeft.Data());
        EXPECT_NE(other->Lateral.Data(), net->Lateral.Data());
        EXPECT_NE(other->RetinaLeft.Data(), net->RetinaLeft.Data());
    }
    const float left = net->AffLeft[40][41][13][14], lateral = net->Lateral[40][41][44][38];
    const float retina = net->RetinaLeft[12][12], activity = net->Activity[3][4];
    copy->AffLeft[40][41][13][14] = -1.0f;
    copy->Lateral[40][41][44][38] = -1.0f;
    copy->RetinaLeft[12][12] = -1.0f;
    assigned->Activity[3][4] = -1.0f;
    EXPECT_EQ(net->AffLeft[40][41][13][14], left);
    EXPECT_EQ(net->Lateral[40][41][44][38], lateral);
    EXPECT_EQ(net->RetinaLeft[12][12], retina);
    EXPECT_EQ(net->Activity[3][4], activity);
    EXPECT_EQ(assigned->AffLeft[40][41][13][14], left);
    EXPECT_EQ(activity, 0.25f);
}

TEST_F(NetworkTest, RetinalCentreIsTheCortexCoordinateTimes24Over72RoundedDown)
{
    const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {5, 1}, {6, 2},
                                         {20, 6}, {35, 11}, {36, 12}, {69, 23}, {71, 23}};
    for (const auto& [x, centre] : cases)
        EXPECT_EQ(net->RetinalCentre(x), centre) << x;
    for (int x = 0; x < 72; ++x)
        EXPECT_EQ(net->RetinalCentre(x), x / 3) << x;
}

TEST_F(NetworkTest, WindowBoundsOfNamedUnits)
{
    for (const WindowCase& unit : WindowCases()) {
        SCOPED_TRACE(ToString(unit));
        EXPECT_EQ(net->AffFirst(unit.row), unit.affRows.first);
        EXPECT_EQ(net->AffLast(unit.row), unit.affRows.last);
        EXPECT_EQ(net->AffFirst(unit.col), unit.affCols.first);
        EXPECT_EQ(net->AffLast(unit.col), unit.affCols.last);
        EXPECT_EQ(net->LatFirst(unit.row), unit.latRows.first);
        EXPECT_EQ(net->LatLast(unit.row), unit.latRows.last);
        EXPECT_EQ(net->LatFirst(unit.col), unit.latCols.first);
        EXPECT_EQ(net->LatLast(unit.col), unit.latCols.last);
        int core = 0, ring = 0;
        for (int k = unit.latRows.first; k <= unit.latRows.last; ++k)
            for (int l = unit.latCols.first; l <= unit.latCols.last; ++l)
                (net->InCore(unit.row, unit.col, k, l) ? core : ring) += 1;
        EXPECT_EQ(core, unit.core);
        EXPECT_EQ(ring, unit.ring);
    }
}

TEST_F(NetworkTest, CoreIsTheSquareOfHalfWidthThreeAroundTheUnit)
{
    struct Case {
        int dk, dl;
        bool core;
    };
    const Case cases[] = {{0, 0, true},   {3, 3, true},   {-3, -3, true}, {3, -3, true},  {-3, 2, true},
                          {4, 0, false},  {0, 4, false},  {-4, 0, false}, {0, -4, false}, {4, 4, false},
                          {3, 4, false},  {-4, 3, false}, {7, 7, false},  {7, 0, false}};
    for (const auto& [r, c] : std::vector<std::pair<int, int>>{{36, 36}, {10, 60}, {20, 20}})
        for (const Case& x : cases)
            EXPECT_EQ(net->InCore(r, c, r + x.dk, c + x.dl), x.core)
                << "unit (" << r << ", " << c << "), offset (" << x.dk << ", " << x.dl << ")";
    // (r + 8, c) lies outside the lateral window.
    EXPECT_EQ(net->LatLast(36), 43);
}

// The layout: every window position of every unit has a place of its own in its store,
// and together they fill the store; the indexing by source coordinates, Index and the
// spans agree on it. (That construction writes every one of those places with its draw
// is InitialWeightsAreDrawnInTheirOrderFromWhereTheSequenceStands.)
TEST_F(NetworkTest, EveryWindowPositionHasItsOwnPlaceAndTheyFillTheStore)
{
    struct Store {
        const char* name;
        const WindowWeights* weights;
        Range (*range)(int);
    };
    for (const Store& store : {Store{"AffLeft", &net->AffLeft, AfferentRange}, Store{"AffRight", &net->AffRight, AfferentRange},
                               Store{"Lateral", &net->Lateral, LateralRange}}) {
        SCOPED_TRACE(store.name);
        const WindowWeights& w = *store.weights;
        std::vector<int> uses(w.Count(), 0);
        long misplaced = 0, outside = 0;
        for (int r = 0; r < 72; ++r)
            for (int c = 0; c < 72; ++c) {
                const Range rows = store.range(r), cols = store.range(c);
                EXPECT_EQ(w.Along(r).first, rows.first);
                EXPECT_EQ(w.Along(r).last, rows.last);
                EXPECT_EQ(w.WindowStart(r, c), w.Index(r, c, rows.first, cols.first));
                for (int a = rows.first; a <= rows.last; ++a)
                    for (int b = cols.first; b <= cols.last; ++b) {
                        const std::ptrdiff_t at = &w[r][c][a][b] - w.Data();
                        misplaced += at != w.Index(r, c, a, b);
                        if (at < 0 || at >= static_cast<std::ptrdiff_t>(w.Count()))
                            ++outside;
                        else
                            ++uses[at];
                    }
            }
        EXPECT_EQ(misplaced, 0);
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(std::count(uses.begin(), uses.end(), 1), static_cast<long>(w.Count())) << "each place used once";
    }

    // Window sizes of the named units, and their core and ring positions by distance.
    for (const WindowCase& unit : WindowCases()) {
        SCOPED_TRACE(ToString(unit));
        const WindowWeights& aff = net->AffLeft;
        EXPECT_EQ(aff.Along(unit.row).Width() * aff.Along(unit.col).Width(), unit.affRows.Size() * unit.affCols.Size());
        int core = 0, ring = 0;
        const WindowSpan rows = net->Lateral.Along(unit.row), cols = net->Lateral.Along(unit.col);
        for (int k = rows.first; k <= rows.last; ++k)
            for (int l = cols.first; l <= cols.last; ++l)
                (Distance(unit.row, unit.col, k, l) <= 3 ? core : ring) += 1;
        EXPECT_EQ(core, unit.core);
        EXPECT_EQ(ring, unit.ring);
        // The first and last positions of the afferent window begin and end it.
        EXPECT_EQ(&aff[unit.row][unit.col][unit.affRows.first][unit.affCols.first] - aff.Data(),
                  aff.WindowStart(unit.row, unit.col));
        EXPECT_EQ(&aff[unit.row][unit.col][unit.affRows.last][unit.affCols.last] - aff.Data(),
                  aff.WindowStart(unit.row, unit.col) + unit.affRows.Size() * unit.affCols.Size() - 1);
    }
}

// Replays construction draw by draw: unit by unit in row-major order, each afferent
// window before the lateral window, left before right at each retina position, one
// normal value per lateral position. Construction does not seed the generator: it
// starts wherever the sequence stands.
TEST_F(NetworkTest, InitialWeightsAreDrawnInTheirOrderFromWhereTheSequenceStands)
{
    RandomSeed(99);
    for (int i = 0; i < 5; ++i)
        RandomInteger();
    const std::uint32_t start = RandomState();
    const KORVEL& built = RebuildNetworkFromState(start);
    const std::uint32_t end = RandomState();

    const float coreDeviation = 0.038729835f, ringDeviation = 0.1f;
    EXPECT_EQ(static_cast<float>(std::sqrt(15.0) * 0.01), coreDeviation);
    EXPECT_EQ(static_cast<float>(std::sqrt(100.0) * 0.01), ringDeviation);

    SetRandomState(start);
    long mismatches = 0;
    auto check = [&](float got, float expected, const char* set, int r, int c, int a, int b) {
        if (Bits(got) != Bits(expected) && ++mismatches <= 5)
            ADD_FAILURE() << set << "[" << r << "][" << c << "][" << a << "][" << b << "] = " << got << ", drawn "
                          << expected;
    };
    for (int r = 0; r < 72; ++r)
        for (int c = 0; c < 72; ++c) {
            const Range rows = AfferentRange(r), cols = AfferentRange(c);
            for (int a = rows.first; a <= rows.last; ++a)
                for (int b = cols.first; b <= cols.last; ++b) {
                    const float left = static_cast<float>(RandomUniform() * 0.01);
                    const float right = static_cast<float>(RandomUniform() * 0.01);
                    check(built.AffLeft[r][c][a][b], left, "AffLeft", r, c, a, b);
                    check(built.AffRight[r][c][a][b], right, "AffRight", r, c, a, b);
                }
            const Range latRows = LateralRange(r), latCols = LateralRange(c);
            for (int k = latRows.first; k <= latRows.last; ++k)
                for (int l = latCols.first; l <= latCols.last; ++l) {
                    if (Distance(r, c, k, l) <= 3)
                        check(built.Lateral[r][c][k][l], RandomGauss(0.0f, coreDeviation), "Lateral", r, c, k, l);
                    else
                        check(built.Lateral[r][c][k][l], RandomGauss(0.0f, ringDeviation), "Lateral", r, c, k, l);
                }
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(RandomState(), end) << "construction draws nothing beyond the weights";
}

TEST_F(NetworkTest, FirstWeightOfUnitZeroZeroIsTheFirstDrawScaled)
{
    // Seed 1 draws 16838 first (left weight at retina cell (0, 0)), then 5758 (right).
    EXPECT_EQ(net->AffLeft[0][0][0][0], static_cast<float>(16838 / 32767.0 * 0.01));
    EXPECT_EQ(net->AffRight[0][0][0][0], static_cast<float>(5758 / 32767.0 * 0.01));
    EXPECT_EQ(net->AffLeft[0][0][0][1], static_cast<float>(10113 / 32767.0 * 0.01));
}

TEST_F(NetworkTest, ConstructionPumpsOncePerUnitBeforeTheUnitsDraws)
{
    std::vector<std::uint32_t> states;
    pumpStates = &states;
    InstallMessagePump(RecordState);
    const KORVEL& built = RebuildNetworkFromState(SharedSeed);
    InstallMessagePump(nullptr);
    ASSERT_EQ(states.size(), 5184u);

    // Unit (0, 0) draws 98 uniforms and 64 normal values; at the second pump the
    // sequence stands right after them.
    EXPECT_EQ(states[0], SharedSeed);
    SetRandomState(SharedSeed);
    for (int i = 0; i < 98; ++i)
        RandomUniform();
    for (int k = 0; k < 8; ++k)
        for (int l = 0; l < 8; ++l)
            RandomGauss(0.0f, k <= 3 && l <= 3 ? 0.038729835f : 0.1f);
    EXPECT_EQ(states[1], RandomState());
    for (std::size_t i = 1; i < states.size(); ++i)
        EXPECT_NE(states[i], states[i - 1]) << "pump " << i;
    (void)built;
}

TEST_F(NetworkTest, InitialWeightDistributions)
{
    long double excSum = 0, excSquares = 0, inhSum = 0, inhSquares = 0, affSum = 0;
    long excCount = 0, inhCount = 0, affCount = 0, excNegative = 0, inhNegative = 0;
    float affMin = 1, affMax = -1;
    for (int r = 0; r < 72; ++r)
        for (int c = 0; c < 72; ++c) {
            for (int a = net->AffFirst(r); a <= net->AffLast(r); ++a)
                for (int b = net->AffFirst(c); b <= net->AffLast(c); ++b)
                    for (float w : {net->AffLeft[r][c][a][b], net->AffRight[r][c][a][b]}) {
                        affMin = std::min(affMin, w);
                        affMax = std::max(affMax, w);
                        affSum += w;
                        ++affCount;
                    }
            for (int k = net->LatFirst(r); k <= net->LatLast(r); ++k)
                for (int l = net->LatFirst(c); l <= net->LatLast(c); ++l) {
                    if (Distance(r, c, k, l) <= 3) {
                        const float w = net->Lateral[r][c][k][l];
                        excSum += w;
                        excSquares += static_cast<long double>(w) * w;
                        excNegative += w < 0;
                        ++excCount;
                    } else {
                        const float w = net->Lateral[r][c][k][l];
                        inhSum += w;
                        inhSquares += static_cast<long double>(w) * w;
                        inhNegative += w < 0;
                        ++inhCount;
                    }
                }
        }
    EXPECT_GE(affMin, 0.0f);
    EXPECT_LE(affMax, 0.01f);
    EXPECT_NEAR(static_cast<double>(affSum / affCount), 0.005, 0.0001);
    const double excMean = static_cast<double>(excSum / excCount);
    const double inhMean = static_cast<double>(inhSum / inhCount);
    EXPECT_NEAR(excMean, 0.0, 0.0005);
    EXPECT_NEAR(inhMean, 0.0, 0.0005);
    EXPECT_NEAR(std::sqrt(static_cast<double>(excSquares / excCount) - excMean * excMean), 0.0387298, 0.0004);
    EXPECT_NEAR(std::sqrt(static_cast<double>(inhSquares / inhCount) - inhMean * inhMean), 0.1, 0.001);
    EXPECT_NEAR(excNegative / static_cast<double>(excCount), 0.5, 0.01);
    EXPECT_NEAR(inhNegative / static_cast<double>(inhCount), 0.5, 0.01);
}

// ---- Schedules --------------------------------------------------------------------------

TEST_F(NetworkTest, SchedulesAtStartAndAtStep10000)
{
    EXPECT_EQ(net->AfferentRate(0), 0.007);
    EXPECT_EQ(net->ExcRate(0), 0.002);
    EXPECT_EQ(net->LowerThreshold(0), 0.1);
    EXPECT_EQ(net->UpperThreshold(0), 0.65);
    EXPECT_NEAR(net->AfferentRate(10000), 0.00425, 1e-17);
    EXPECT_NEAR(net->ExcRate(10000), 0.0015, 1e-17);
    EXPECT_NEAR(net->LowerThreshold(10000), 0.17, 1e-15);
    EXPECT_NEAR(net->UpperThreshold(10000), 0.735, 1e-15);
    // Per step: −2.75e-7, −5e-8, +7e-6, +8.5e-6; values come back unrounded.
    EXPECT_NEAR(net->AfferentRate(1), 0.006999725, 1e-17);
    EXPECT_NE(net->AfferentRate(1), static_cast<double>(static_cast<float>(net->AfferentRate(1))));
    EXPECT_NEAR(net->ExcRate(1), 0.00199995, 1e-17);
    EXPECT_NEAR(net->LowerThreshold(1), 0.100007, 1e-16);
    EXPECT_NEAR(net->UpperThreshold(1), 0.6500085, 1e-16);
}

TEST_F(NetworkTest, SchedulesChangeSignWhereTheyShould)
{
    EXPECT_GT(net->AfferentRate(25454), 0.0);
    EXPECT_NEAR(net->AfferentRate(25454), 1.5e-7, 1e-12);
    EXPECT_LT(net->AfferentRate(25455), 0.0);
    EXPECT_NEAR(net->AfferentRate(25455), -1.25e-7, 1e-12);
    EXPECT_EQ(net->ExcRate(40000), 0.0);
    EXPECT_LT(net->ExcRate(40001), 0.0);
    EXPECT_NEAR(net->ExcRate(40001), -5e-8, 1e-12);
    EXPECT_LT(net->UpperThreshold(41176), 1.0);
    EXPECT_GT(net->UpperThreshold(41177), 1.0);
    EXPECT_LT(net->LowerThreshold(128571), 1.0);
    EXPECT_GT(net->LowerThreshold(128572), 1.0);
    // Nothing is clamped.
    EXPECT_NEAR(net->AfferentRate(1000000), 0.007 - 0.275, 1e-12);
    EXPECT_NEAR(net->ExcRate(1000000), 0.002 - 0.05, 1e-12);
    EXPECT_NEAR(net->LowerThreshold(1000000), 7.1, 1e-12);
    EXPECT_NEAR(net->UpperThreshold(1000000), 9.15, 1e-12);
    for (int t : {0, 1, 1000, 100000, 2000000000})
        EXPECT_NEAR(net->UpperThreshold(t) - net->LowerThreshold(t), 0.55 + 1.5e-6 * t, 1e-9 * (1 + t * 1e-6))
            << t;
}

TEST_F(NetworkTest, InhibitoryRateIsTheFloatNearest0Point00025AtEveryStep)
{
    for (int t : {0, 1, 25455, 40001, 1000000, INT_MAX}) {
        EXPECT_EQ(net->InhRate(t), static_cast<double>(0.00025f)) << t;
        EXPECT_NE(net->InhRate(t), 0.00025) << t;
    }
    EXPECT_NEAR(net->InhRate(0), 0.000250000012, 1e-12);
}

// The windows take their shape from the radii a network is made with: along each axis the
// unit's centre ± the radius, clipped to the source; the lateral window reaches
// InhRadius. A network made right after one with other radii has windows of its own.
TEST(NetworkWindows, WindowShapesFollowTheRadiiTheNetworkIsMadeWith)
{
    struct Case {
        int affRadius, excRadius, inhRadius;
    };
    const Case cases[] = {{11, 6, 14}, {6, 3, 7}, {4, 2, 5}, {2, 1, 9}};
    for (const Case& x : cases) {
        SCOPED_TRACE("radii " + std::to_string(x.affRadius) + ", " + std::to_string(x.excRadius) + ", " +
                     std::to_string(x.inhRadius));
        Parameters p = DefaultParameters;
        p.AffRadius = x.affRadius;
        p.ExcRadius = x.excRadius;
        p.InhRadius = x.inhRadius;
        const auto net = std::make_unique<KORVEL>(p);
        long afferentRow = 0, lateralRow = 0;
        for (int v = 0; v < 72; ++v) {
            const int centre = v * 24 / 72;
            const Range aff{std::max(centre - x.affRadius, 0), std::min(centre + x.affRadius, 23)};
            const Range lat{std::max(v - x.inhRadius, 0), std::min(v + x.inhRadius, 71)};
            for (const WindowWeights* w : {&net->AffLeft, &net->AffRight}) {
                EXPECT_EQ(w->Along(v).first, aff.first) << v;
                EXPECT_EQ(w->Along(v).last, aff.last) << v;
            }
            EXPECT_EQ(net->Lateral.Along(v).first, lat.first) << v;
            EXPECT_EQ(net->Lateral.Along(v).last, lat.last) << v;
            afferentRow += aff.Size();
            lateralRow += lat.Size();
        }
        // The windows are products of the spans: all units together hold the square of
        // the spans' sum.
        EXPECT_EQ(net->AffLeft.Count(), static_cast<std::size_t>(afferentRow * afferentRow));
        EXPECT_EQ(net->AffRight.Count(), static_cast<std::size_t>(afferentRow * afferentRow));
        EXPECT_EQ(net->Lateral.Count(), static_cast<std::size_t>(lateralRow * lateralRow));
    }
}
