// The grating map: each unit's response to sine gratings, read from its left weights.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "model/GratingMap.h"
#include "support/BorderSurface.h"
#include "model/MapAnalysis.h"
#include "model/Parallel.h"
#include "model/Random.h"
#include "model/ReceptiveFieldShape.h"
#include "model/Run.h"
#include "support/TestSupport.h"

using namespace korvel;
using namespace korveltest;

namespace {

constexpr double Pi = 3.141592653589793;
constexpr double Degree = Pi / 180;

// How far apart two orientations are, radians in [0, π/2].
double OrientationDistance(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), Pi);
    return std::min(d, Pi - d);
}

class GratingMapTest : public ModelTest {
protected:
    // Sets unit (r, c)'s left window to weight(a, b) at absolute retina cell (a, b).
    void FillWindow(int r, int c, const std::function<double(int a, int b)>& weight)
    {
        WeightsChanged();
        for (int a = net->AffFirst(r); a <= net->AffLast(r); ++a)
            for (int b = net->AffFirst(c); b <= net->AffLast(c); ++b)
                net->AffLeft[r][c][a][b] = static_cast<float>(weight(a, b));
    }
    // Offsets of (a, b) from the centre of unit (r, c)'s window.
    int RowOffset(int r, int a) const { return a - net->RetinalCentre(r); }
    int ColOffset(int c, int b) const { return b - net->RetinalCentre(c); }
};

// Unit (r, c)'s window less its border surface, from the reference (support/BorderSurface.h).
std::vector<double> ReferenceLessBorderSurface(const KORVEL& net, int r, int c)
{
    const int a0 = net.AffFirst(r), b0 = net.AffFirst(c);
    const int rows = net.AffLast(r) - a0 + 1, cols = net.AffLast(c) - b0 + 1;
    std::vector<double> w;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            w.push_back(net.AffLeft[r][c][a0 + i][b0 + j]);
    return LessBorderSurface(std::move(w), rows, cols);
}

struct Unit {
    int row, col;
};
const Unit Units[] = {{18, 18}, {35, 40}, {53, 53}, {29, 50}};

}  // namespace

// A window holding PaintInput's spot prefers the spot's angle, at test angles and between them.
TEST_F(GratingMapTest, SpotWindowPrefersTheSpotsAngle)
{
    const double angles[] = {0.0, 0.3, Pi / 4, 1.0, 7 * Pi / 24, Pi / 2, 2.0, 2.5, 3.0, 3.1};
    for (const Unit& unit : Units) {
        for (double angle : angles) {
            net->PaintInput(net->RetinalCentre(unit.row), net->RetinalCentre(unit.col), static_cast<float>(angle));
            FillWindow(unit.row, unit.col, [&](int a, int b) { return net->RetinaLeft[a][b]; });
            const GratingResponse response = MeasureGratingResponse(*net, unit.row, unit.col);
            EXPECT_TRUE(response.responsive);
            EXPECT_LT(OrientationDistance(response.preference, angle), 1 * Degree)
                << "unit (" << unit.row << ", " << unit.col << ") angle " << angle << ": " << response.preference;
            EXPECT_GT(response.selectivity, 0.1);
            EXPECT_GE(response.preference, 0.0);
            EXPECT_LT(response.preference, Pi);
        }
    }
}

// Z_k(P) written out from its definition with std::complex over the window less its
// border surface, for the weights the network was constructed with and for a trained-like
// field, at full windows and at windows clipped by the retina's edge (sheet units 0 and 71).
TEST_F(GratingMapTest, AmplitudesAreTheModulusOfTheGratingSum)
{
    const Unit units[] = {{18, 18}, {35, 40}, {53, 53}, {0, 40}, {71, 2}};
    for (bool bar : {false, true}) {
        for (const Unit& unit : units) {
            if (bar) {
                net->PaintInput(net->RetinalCentre(unit.row) + 2, net->RetinalCentre(unit.col) - 1, 0.4f);
                FillWindow(unit.row, unit.col, [&](int a, int b) { return net->RetinaLeft[a][b] + 0.05; });
            }
            const std::vector<double> u = ReferenceLessBorderSurface(*net, unit.row, unit.col);
            const std::vector<double> measured = WindowLessBorderSurface(*net, unit.row, unit.col);
            ASSERT_EQ(measured.size(), u.size());
            double scale = 0;  // the largest weight of the window
            for (int a = net->AffFirst(unit.row); a <= net->AffLast(unit.row); ++a)
                for (int b = net->AffFirst(unit.col); b <= net->AffLast(unit.col); ++b)
                    scale = std::max(scale, std::abs(static_cast<double>(net->AffLeft[unit.row][unit.col][a][b])));
            for (std::size_t n = 0; n < u.size(); ++n)
                EXPECT_NEAR(measured[n], u[n], 1e-12 * scale) << "cell " << n;
            const GratingAmplitudes amplitudes = MeasureGratingAmplitudes(*net, unit.row, unit.col);
            const int periods[] = {4, 6, 8, 12};
            for (int p = 0; p < 4; ++p) {
                for (int k = 0; k < 24; ++k) {
                    const double theta = k * Pi / 24;
                    std::complex<double> z = 0;
                    std::size_t n = 0;
                    for (int a = net->AffFirst(unit.row); a <= net->AffLast(unit.row); ++a)
                        for (int b = net->AffFirst(unit.col); b <= net->AffLast(unit.col); ++b)
                            z += u[n++] * std::polar(1.0, 2 * Pi / periods[p] * (a * std::sin(theta) + b * std::cos(theta)));
                    EXPECT_NEAR(amplitudes[p][k], std::abs(z), 1e-10 * scale) << "P " << periods[p] << " k " << k;
                }
            }
        }
    }
}

// Weights without structure have no preferred orientation: 5,000 windows of independent
// uniform weights in [0, 0.01) (as a new network draws them), at a full window and at one
// clipped by the retina's edge, fill the 24 bins evenly. The bound is the chi-square
// quantile of 23 degrees of freedom at a false-alarm rate of 0.1 %; the square window's
// side lobes, before the border surface was taken off, gave about 400 here.
TEST_F(GratingMapTest, RandomWindowsHaveNoPreferredOrientation)
{
    constexpr int Windows = 5000;
    constexpr double Bound = 49.73;
    std::mt19937 generator(2024);
    std::uniform_real_distribution<double> weight(0.0, 0.01);
    for (const Unit& unit : {Unit{36, 36}, Unit{0, 40}}) {
        std::array<int, 24> histogram{};
        for (int i = 0; i < Windows; ++i) {
            FillWindow(unit.row, unit.col, [&](int, int) { return weight(generator); });
            ++histogram[static_cast<std::size_t>(AngleBin(MeasureGratingResponse(*net, unit.row, unit.col).preference))];
        }
        const double expected = Windows / 24.0;
        double chiSquare = 0;
        for (int count : histogram)
            chiSquare += (count - expected) * (count - expected) / expected;
        EXPECT_LT(chiSquare, Bound) << "unit (" << unit.row << ", " << unit.col << ")";
    }
}

// The measure reads a field's shape, not its place, while the field stays off the
// window's border cells.
TEST_F(GratingMapTest, ShiftWithinTheWindowKeepsTheAmplitudes)
{
    const int r = 36, c = 36;
    // An irregular 3 × 4 patch, at two places in the window.
    const double patch[3][4] = {{0.1, 0.7, -0.2, 0.4}, {0.9, 0.3, 0.5, 0.0}, {-0.6, 0.8, 0.2, 0.3}};
    auto placed = [&](int rowOffset, int colOffset) {
        FillWindow(r, c, [&](int a, int b) {
            const int i = RowOffset(r, a) - rowOffset, j = ColOffset(c, b) - colOffset;
            return i >= 0 && i < 3 && j >= 0 && j < 4 ? patch[i][j] : 0.0;
        });
        return MeasureGratingAmplitudes(*net, r, c);
    };
    const GratingAmplitudes first = placed(-5, -5), second = placed(2, 1);
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < 24; ++k)
            EXPECT_NEAR(first[p][k], second[p][k], 1e-12) << "p " << p << " k " << k;
}

// Windows with the square's symmetry answer every orientation alike; a constant window
// answers nothing at all.
TEST_F(GratingMapTest, SymmetricWindowsHaveNoPreference)
{
    for (double level : {0.25, 0.1, 0.0073}) {
        FillWindow(36, 36, [&](int, int) { return level; });
        for (const auto& amplitudes : MeasureGratingAmplitudes(*net, 36, 36))
            for (double a : amplitudes)
                EXPECT_EQ(a, 0.0) << level;
        EXPECT_FALSE(MeasureGratingResponse(*net, 36, 36).responsive) << level;
    }
    struct Case {
        const char* name;
        std::function<double(int dr, int dc)> weight;
    };
    const Case cases[] = {
        {"round Gaussian", [](int dr, int dc) { return std::exp(-(dr * dr + dc * dc) / 8.0); }},
        {"disc", [](int dr, int dc) { return dr * dr + dc * dc <= 20 ? 1.0 : 0.0; }},
        {"ring", [](int dr, int dc) { return dr * dr + dc * dc >= 9 && dr * dr + dc * dc <= 25 ? 0.5 : 0.0; }},
    };
    for (const Case& test : cases) {
        for (const Unit& unit : Units) {
            FillWindow(unit.row, unit.col,
                       [&](int a, int b) { return test.weight(RowOffset(unit.row, a), ColOffset(unit.col, b)); });
            const GratingResponse response = MeasureGratingResponse(*net, unit.row, unit.col);
            EXPECT_TRUE(response.responsive) << test.name;
            EXPECT_LT(response.selectivity, 1e-9) << test.name;
        }
    }
}

TEST_F(GratingMapTest, ZeroWindowIsUnresponsive)
{
    FillWindow(40, 41, [](int, int) { return 0.0; });
    const GratingResponse response = MeasureGratingResponse(*net, 40, 41);
    EXPECT_FALSE(response.responsive);
    EXPECT_EQ(response.preference, 0.0);
    EXPECT_EQ(response.selectivity, 0.0);
    EXPECT_EQ(response.period, 4);
}

// A sinusoid of period P across the window: that period, and bars along its crests.
TEST_F(GratingMapTest, SinusoidalWindowGivesItsPeriodAndOrientation)
{
    struct Case {
        bool alongRows;     // the weight varies with the row: crests along (0, 1), angle π/2
        double preference;
    };
    for (int period : {4, 6, 8, 12}) {
        for (const Case& test : {Case{true, Pi / 2}, Case{false, 0.0}}) {
            FillWindow(30, 44, [&](int a, int b) { return std::cos(2 * Pi * (test.alongRows ? a : b) / period); });
            const GratingResponse response = MeasureGratingResponse(*net, 30, 44);
            EXPECT_EQ(response.period, period) << (test.alongRows ? "rows" : "columns");
            EXPECT_LT(OrientationDistance(response.preference, test.preference), 1e-9) << period;
        }
    }
}

// The rules from amplitudes to a response, on amplitude tables made by hand.
TEST(GratingResponse, FromAmplitudes)
{
    struct Case {
        const char* name;
        std::vector<std::tuple<int, int, double>> amplitudes;  // (period index, k, A); the rest 0
        int period;
        double preference, selectivity;
        bool responsive;
    };
    const Case cases[] = {
        {"one angle", {{2, 10, 3.0}, {0, 3, 2.0}}, 8, 10 * Pi / 24, 1.0, true},
        {"tie goes to the smaller period", {{1, 4, 2.0}, {3, 20, 2.0}, {0, 0, 1.0}}, 6, 4 * Pi / 24, 1.0, true},
        {"larger peak wins", {{1, 4, 2.0}, {3, 20, 2.5}}, 12, 20 * Pi / 24, 1.0, true},
        // V = 1 + i: |V| / ΣR = √2 / 2 at arg(V) / 2 = π / 8.
        {"two angles 45° apart", {{3, 0, 1.0}, {3, 6, 1.0}}, 12, Pi / 8, std::sqrt(0.5), true},
        // V = 2 − 1 = 1 (k = 0 and 12 opposite): |V| / ΣR = 1 / 3 at 0.
        {"opposite angles", {{3, 0, 2.0}, {3, 12, 1.0}}, 12, 0.0, 1.0 / 3, true},
        {"opposite and equal: no preference", {{2, 3, 1.5}, {2, 15, 1.5}}, 8, 0.0, 0.0, true},
        // 0.5 at k = 23 (−7.5°) and k = 1 (+7.5°), 1 at k = 0: V real, preference 0.
        {"symmetric about 0", {{0, 23, 0.5}, {0, 0, 1.0}, {0, 1, 0.5}}, 4, 0.0, (1 + std::cos(Pi / 12)) / 2, true},
        {"nothing", {}, 4, 0.0, 0.0, false},
    };
    for (const Case& test : cases) {
        GratingAmplitudes amplitudes{};
        for (const auto& [p, k, value] : test.amplitudes)
            amplitudes[p][k] = value;
        const GratingResponse response = GratingResponseFromAmplitudes(amplitudes);
        EXPECT_EQ(response.period, test.period) << test.name;
        EXPECT_EQ(response.responsive, test.responsive) << test.name;
        EXPECT_NEAR(response.preference, test.preference, 1e-12) << test.name;
        EXPECT_NEAR(response.selectivity, test.selectivity, 1e-12) << test.name;
    }
}

// The map is the units within the margin, row-major, each as measured alone; measuring
// it touches no other state: not the network, not the generator, no message pump.
TEST_F(GratingMapTest, MapOfTheInteriorTouchesNothingElse)
{
    const int margin = 34;  // units 34 … 37
    const double angles[] = {0.2, 1.1, 2.3};
    const Unit spots[] = {{34, 37}, {36, 35}, {37, 34}};
    for (int i = 0; i < 3; ++i) {
        net->PaintInput(net->RetinalCentre(spots[i].row), net->RetinalCentre(spots[i].col), static_cast<float>(angles[i]));
        FillWindow(spots[i].row, spots[i].col, [&](int a, int b) { return net->RetinaLeft[a][b]; });
    }
    FillWindow(35, 34, [](int, int) { return 0.0; });
    net->PaintInput(3, 19, 0.7f);
    for (int r = 0; r < 72; ++r)
        for (int c = 0; c < 72; ++c)
            net->Activity[r][c] = net->PrevActivity[r][c] = 0.001f * static_cast<float>(r + c);
    RandomSeed(77);
    const std::uint32_t random = RandomState();
    const std::uint64_t before = NetworkFingerprint(*net);
    CountPumps();

    const GratingMap map = MeasureGratingMap(*net, margin);
    const GratingMap whole = MeasureGratingMap(*net);
    const std::vector<ReceptiveFieldShape> shapes = MeasureReceptiveFieldShapes(*net);

    EXPECT_EQ(NetworkFingerprint(*net), before);
    EXPECT_EQ(RandomState(), random);
    EXPECT_EQ(PumpCount(), 0);
    ASSERT_EQ(map.side, 4);
    EXPECT_EQ(map.margin, margin);
    ASSERT_EQ(map.units.size(), 16u);
    for (int i = 0; i < 3; ++i) {
        const GratingResponse& unit = map.units[(spots[i].row - margin) * 4 + spots[i].col - margin];
        EXPECT_LT(OrientationDistance(unit.preference, angles[i]), 1 * Degree) << i;
    }
    EXPECT_FALSE(map.units[(35 - margin) * 4 + 34 - margin].responsive);
    EXPECT_EQ(std::count_if(map.units.begin(), map.units.end(), [](const GratingResponse& u) { return u.responsive; }), 15);
    EXPECT_EQ(whole.side, 36);
    EXPECT_EQ(whole.units.size(), 36u * 36u);
    EXPECT_EQ(shapes.size(), 36u * 36u);
}

// Units are measured on several threads: the map holds each unit as measured alone, on
// any number of them.
TEST_F(GratingMapTest, MapOnAnyThreadCountHoldsEachUnitAsMeasuredAlone)
{
    const int margin = 30;  // units 30 … 41
    for (int threads : {1, 2, 3}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        SetComputeThreads(threads);
        const GratingMap map = MeasureGratingMap(*net, margin);
        ASSERT_EQ(map.units.size(), 144u);
        for (std::size_t i = 0; i < map.units.size(); ++i) {
            const GratingResponse alone = MeasureGratingResponse(*net, margin + static_cast<int>(i) / 12,
                                                                 margin + static_cast<int>(i) % 12);
            const GratingResponse& unit = map.units[i];
            EXPECT_EQ(std::memcmp(&unit.preference, &alone.preference, sizeof(double)), 0) << i;
            EXPECT_EQ(std::memcmp(&unit.selectivity, &alone.selectivity, sizeof(double)), 0) << i;
            EXPECT_EQ(unit.period, alone.period) << i;
            EXPECT_EQ(unit.responsive, alone.responsive) << i;
        }
    }
    SetComputeThreads(1);
}

namespace {
std::unique_ptr<KORVEL> CopyOfSharedNetwork(const korvel::Parameters&) { return std::make_unique<KORVEL>(Network()); }
}  // namespace

// The run measures the grating map and shapes within its map margin and leaves its
// spot-map bookkeeping alone; the spot map's Λ leaves out the units that answer nothing.
TEST(RunGrating, MeasuresWithinTheMapMarginAndScalesTheSpotMap)
{
    const int margin = 30, side = 12;
    korvel::Parameters parameters;
    parameters.MapMargin = margin;  // the run measures with the margin of its network's parameters
    korvel::Run run;
    run.StartNew(parameters, CopyOfSharedNetwork);
    ASSERT_EQ(run.MapMargin(), margin);
    ASSERT_EQ(run.CurrentParameters().MapMargin, margin);
    
    // Spot angles with 2θ = 2π·2x/12 along each row: a plane wave of wavevector 2, Λ = 6.
    std::vector<float> angles;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            angles.push_back(TestAngle(4 * x % 24));
    const MapMetrics metrics = run.Metrics(angles);
    ASSERT_EQ(metrics.unresponsive, 0);
    const MapScale scale = run.SpotMapScale(angles, metrics);
    EXPECT_NEAR(scale.hypercolumnSize, 6.0, 1e-6);
    EXPECT_EQ(scale.pinwheelDensity, 0.0);

    // A unit at angle 0 that answers nothing drops out of the transform.
    run.EditWeights([&](KORVEL& net) {
        FillWindow(net.AffLeft, margin + 4, margin + 6, 0.0f);
    });
    std::vector<bool> responsive(144, true);
    responsive[4 * side + 6] = false;
    const MapScale without = run.SpotMapScale(angles, metrics);
    EXPECT_EQ(without.hypercolumnSize, SpotMapScale(angles, responsive, side, metrics.pinwheels).hypercolumnSize);
    EXPECT_NE(without.hypercolumnSize, scale.hypercolumnSize);

    run.Fields()->StepCount = 321;
    const GratingMeasurement grating = run.MeasureGrating();
    EXPECT_EQ(grating.step, 321);
    EXPECT_EQ(grating.map.side, side);
    EXPECT_EQ(grating.map.margin, margin);
    EXPECT_EQ(grating.map.units.size(), 144u);
    EXPECT_EQ(grating.shapes.size(), 144u);
    EXPECT_EQ(grating.analysis.unresponsive, 1);
    EXPECT_FALSE(grating.map.units[4 * side + 6].responsive);
    EXPECT_TRUE(std::isnan(grating.shapes[4 * side + 6].elongation));
    EXPECT_EQ(run.LastMeasuredStep(), -1);
    EXPECT_TRUE(run.FirstMap().empty());
}
