// Statistics of a grating map: histogram, smoothness, selectivity, pinwheels, hypercolumn
// size and pinwheel density, on maps made by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

#include "model/MapAnalysis.h"

using namespace korvel;

namespace {

constexpr double Pi = 3.141592653589793;
constexpr double Degree = Pi / 180;
constexpr int Side = 36;

// An angle taken into [0, π).
double HalfTurn(double angle)
{
    const double folded = std::fmod(angle, Pi);
    return folded < 0 ? folded + Pi : folded;
}

// A Side × Side map, every unit responsive with selectivity 0.5, angle(x, y) at column x, row y.
GratingMap MapOf(const std::function<double(int x, int y)>& angle, int side = Side)
{
    GratingMap map;
    map.side = side;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            map.units.push_back({HalfTurn(angle(x, y)), 0.5, 12, true});
    return map;
}

// A plane wave of 2θ: θ = (2π(kx·x + ky·y)/36)/2.
GratingMap PlaneWave(double kx, double ky)
{
    return MapOf([=](int x, int y) { return 2 * Pi * (kx * x + ky * y) / Side / 2; });
}

// arg((x − x0) + i(y − y0)) / 2: 2θ winds once, anticlockwise in (x, y), round (x0, y0).
double Singularity(int x, int y, double x0, double y0) { return std::atan2(y - y0, x - x0) / 2; }

std::vector<double> Angles(const GratingMap& map)
{
    std::vector<double> angles;
    for (const GratingResponse& unit : map.units)
        angles.push_back(unit.preference);
    return angles;
}
std::vector<bool> Responsive(const GratingMap& map)
{
    std::vector<bool> responsive;
    for (const GratingResponse& unit : map.units)
        responsive.push_back(unit.responsive);
    return responsive;
}

}  // namespace

// Power at one integer wavevector only: k̄ = |k| and Λ = 36 / |k|.
TEST(MapAnalysis, PlaneWavesGiveTheirHypercolumnSizeExactly)
{
    struct Case {
        int kx, ky;
    };
    const Case cases[] = {{1, 0}, {0, 1}, {0, -1}, {3, 4}, {-2, 5}, {6, -6}, {9, 12}, {17, -17}, {-18, 7}, {-18, -18}};
    for (const Case& k : cases) {
        const GratingMapAnalysis analysis = AnalyseGratingMap(PlaneWave(k.kx, k.ky));
        const double expected = Side / std::sqrt(static_cast<double>(k.kx * k.kx + k.ky * k.ky));
        EXPECT_NEAR(analysis.hypercolumnSize, expected, 1e-12) << k.kx << ", " << k.ky;
        EXPECT_EQ(analysis.unresponsive, 0);
        EXPECT_NEAR(analysis.meanSelectivity, 0.5, 1e-15);
    }
    // Smooth waves have no pinwheel, hence density 0.
    for (const Case& k : {Case{1, 0}, Case{3, 4}, Case{-2, 5}}) {
        const GratingMapAnalysis analysis = AnalyseGratingMap(PlaneWave(k.kx, k.ky));
        EXPECT_EQ(analysis.pinwheels, 0);
        EXPECT_EQ(analysis.pinwheelDensity, 0.0);
    }
}

// Between integer wavevectors the power spreads to larger |k| as well: Λ comes out low.
TEST(MapAnalysis, PlaneWavesBetweenIntegerWavevectorsComeOutLow)
{
    for (double kx : {1.5, 2.5, 4.5}) {
        const double lambda = AnalyseGratingMap(PlaneWave(kx, 0)).hypercolumnSize;
        EXPECT_LT(lambda, Side / kx) << kx;
        EXPECT_GT(lambda, 0.0) << kx;
    }
}

TEST(MapAnalysis, NoPowerAwayFromZeroGivesNoHypercolumnSize)
{
    GratingMap silent = MapOf([](int, int) { return 0.0; });
    for (GratingResponse& unit : silent.units)
        unit = GratingResponse{};
    for (const GratingMap& map : {MapOf([](int, int) { return 1.2; }), silent}) {
        const GratingMapAnalysis analysis = AnalyseGratingMap(map);
        EXPECT_TRUE(std::isnan(analysis.hypercolumnSize));
        EXPECT_TRUE(std::isnan(analysis.pinwheelDensity));
    }
    EXPECT_EQ(AnalyseGratingMap(silent).unresponsive, Side * Side);
}

// Singularities inside known squares: +1 where 2θ turns like arg round the point, −1 the
// other way, 0 in every other square.
TEST(MapAnalysis, PinwheelsAreTheSquaresWithASingularity)
{
    struct Pinwheel {
        double x0, y0;
        int winding;
    };
    struct Case {
        const char* name;
        std::function<double(int, int)> angle;
        std::vector<Pinwheel> pinwheels;
    };
    const Case cases[] = {
        {"one", [](int x, int y) { return Singularity(x, y, 17.5, 17.5); }, {{17.5, 17.5, 1}}},
        {"one, the other way", [](int x, int y) { return -Singularity(x, y, 3.5, 30.5); }, {{3.5, 30.5, -1}}},
        {"pair of opposite charge",
         [](int x, int y) { return Singularity(x, y, 10.5, 12.5) - Singularity(x, y, 25.5, 20.5); },
         {{10.5, 12.5, 1}, {25.5, 20.5, -1}}},
        {"two alike", [](int x, int y) { return Singularity(x, y, 8.5, 8.5) + Singularity(x, y, 27.5, 26.5); },
         {{8.5, 8.5, 1}, {27.5, 26.5, 1}}},
        {"none", [](int x, int y) { return 0.01 * x * y; }, {}},
    };
    for (const Case& test : cases) {
        const GratingMap map = MapOf(test.angle);
        std::vector<int> expected((Side - 1) * (Side - 1), 0);
        for (const Pinwheel& p : test.pinwheels)
            expected[static_cast<int>(p.y0) * (Side - 1) + static_cast<int>(p.x0)] = p.winding;
        EXPECT_EQ(PinwheelWindings(Angles(map), Responsive(map), Side), expected) << test.name;
        const GratingMapAnalysis analysis = AnalyseGratingMap(map);
        EXPECT_EQ(analysis.pinwheels, static_cast<int>(test.pinwheels.size())) << test.name;
        // ρ = pinwheels · Λ² / 36².
        EXPECT_NEAR(analysis.pinwheelDensity,
                    analysis.pinwheels * analysis.hypercolumnSize * analysis.hypercolumnSize / (Side * Side), 1e-12)
            << test.name;
    }
}

// Unresponsive units: counted, and in no statistic, whatever their fields hold.
TEST(MapAnalysis, UnresponsiveUnitsAreLeftOutAndCounted)
{
    GratingMap map = MapOf([](int x, int y) { return Singularity(x, y, 17.5, 17.5); });
    auto at = [&](int x, int y) -> GratingResponse& { return map.units[static_cast<std::size_t>(y * Side + x)]; };
    // A corner of the pinwheel's square, and a unit far from it, answer nothing.
    at(18, 17) = {2.9, 0.95, 4, false};
    at(3, 30) = {1.4, 0.95, 4, false};
    const GratingMapAnalysis analysis = AnalyseGratingMap(map);
    EXPECT_EQ(analysis.unresponsive, 2);
    EXPECT_EQ(analysis.pinwheels, 0);
    EXPECT_NEAR(analysis.meanSelectivity, 0.5, 1e-15);
    EXPECT_EQ(std::accumulate(analysis.histogram.begin(), analysis.histogram.end(), 0), Side * Side - 2);

    // Their angles do not reach the transform: any other angle, the same Λ.
    GratingMap other = map;
    at(18, 17).preference = 0.3;
    at(3, 30).preference = 0.0;
    EXPECT_EQ(AnalyseGratingMap(map).hypercolumnSize, AnalyseGratingMap(other).hypercolumnSize);
    const GratingMapAnalysis all = AnalyseGratingMap(MapOf([](int x, int y) { return Singularity(x, y, 17.5, 17.5); }));
    EXPECT_NE(all.hypercolumnSize, analysis.hypercolumnSize);
}

// Mean circular difference of 4-neighbour pairs both responsive, on 2 × 2 maps
// [θ00 θ01; θ10 θ11]: pairs (00, 01), (00, 10), (01, 11), (10, 11).
TEST(MapAnalysis, SmoothnessIsTheMeanNeighbourDifferenceInDegrees)
{
    struct Case {
        double angles[4];  // degrees, row-major
        bool responsive[4];
        double smoothness;
    };
    const Case cases[] = {
        {{0, 30, 170, 100}, {true, true, true, true}, (30 + 10 + 70 + 70) / 4.0},
        {{0, 30, 170, 100}, {true, true, true, false}, (30 + 10) / 2.0},
        {{0, 30, 170, 100}, {false, true, true, true}, (70 + 70) / 2.0},
        {{10, 100, 10, 100}, {true, true, true, true}, 45.0},  // 90° twice, 0° twice
        {{5, 175, 175, 5}, {true, true, true, true}, 10.0},     // the short way round
        {{5, 175, 175, 5}, {true, false, false, true}, 0.0},    // no responsive pair
    };
    for (const Case& test : cases) {
        GratingMap map;
        map.side = 2;
        for (int i = 0; i < 4; ++i)
            map.units.push_back({test.angles[i] * Degree, 0.5, 12, test.responsive[i]});
        EXPECT_NEAR(AnalyseGratingMap(map).smoothnessDeg, test.smoothness, 1e-12)
            << test.angles[0] << " " << test.angles[1] << " " << test.angles[2] << " " << test.angles[3];
    }
}

TEST(MapAnalysis, MeanSelectivityOfTheResponsiveUnits)
{
    GratingMap map;
    map.side = 2;
    map.units = {{0.1, 0.2, 12, true}, {0.2, 0.4, 12, true}, {0.3, 0.9, 12, true}, {0.0, 0.7, 12, false}};
    EXPECT_NEAR(AnalyseGratingMap(map).meanSelectivity, 0.5, 1e-15);
}

// Bins of width π/24 centred on k·π/24; the top half-bin below π belongs to bin 0.
TEST(MapAnalysis, HistogramBinsAreCentredOnTheTestAngles)
{
    const double half = Pi / 48;
    struct Case {
        double angle;
        int bin;
    };
    const Case cases[] = {
        {0.0, 0},           {half - 1e-9, 0},     {half + 1e-9, 1},      {Pi / 24, 1},
        {Pi / 2, 12},       {23 * Pi / 24, 23},   {Pi - half - 1e-9, 23}, {Pi - half + 1e-9, 0},
        {Pi - 1e-12, 0},    {11 * Pi / 24 + half * 0.99, 11},
    };
    for (const Case& test : cases)
        EXPECT_EQ(AngleBin(test.angle), test.bin) << test.angle;

    GratingMap map;
    map.side = 2;
    map.units = {{0.0, 0.5, 12, true}, {Pi - 1e-12, 0.5, 12, true}, {Pi / 2, 0.5, 12, true}, {Pi / 2, 0.5, 12, false}};
    const GratingMapAnalysis analysis = AnalyseGratingMap(map);
    EXPECT_EQ(analysis.histogram[0], 2);
    EXPECT_EQ(analysis.histogram[12], 1);
    EXPECT_EQ(std::accumulate(analysis.histogram.begin(), analysis.histogram.end(), 0), 3);
}

TEST(MapAnalysis, PinwheelDensityIsPinwheelsPerHypercolumnArea)
{
    EXPECT_DOUBLE_EQ(PinwheelDensity(3, 12.0, 36), 1.0 / 3);
    EXPECT_DOUBLE_EQ(PinwheelDensity(10, 9.0, 36), 10.0 / 16);
    EXPECT_EQ(PinwheelDensity(0, 7.0, 36), 0.0);
    EXPECT_TRUE(std::isnan(PinwheelDensity(2, std::nan(""), 36)));
}

// The spot map's Λ: its float angles, z = 0 where a unit answered nothing.
TEST(MapAnalysis, SpotMapScaleUsesTheSpotAngles)
{
    std::vector<float> angles;
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x)
            angles.push_back(TestAngle((2 * x + 4 * y) % 24));  // 2θ = 2π(3x + 6y)/36
    const std::vector<bool> all(Side * Side, true);
    const MapScale scale = SpotMapScale(angles, all, Side, 5);
    const double lambda = Side / std::sqrt(9.0 + 36.0);
    EXPECT_NEAR(scale.hypercolumnSize, lambda, 1e-6);
    EXPECT_NEAR(scale.pinwheelDensity, 5 * lambda * lambda / (Side * Side), 1e-6);
}
