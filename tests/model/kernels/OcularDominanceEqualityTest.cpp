// Ocular dominance by the fast kernel gives the reference's doubles, byte for byte, for
// every unit of the sheet (margin 0: the clipped windows at the edges and corners too),
// on 1, 2 and 3 threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <set>
#include <vector>

#include "KernelTestSupport.h"
#include "model/OcularDominance.h"
#include "model/Parallel.h"
#include "model/Run.h"
#include "ReferenceKernels.h"

using namespace korvel;

namespace kerneltest {
namespace {

constexpr int N = KORVEL::N;
constexpr float Infinity = std::numeric_limits<float>::infinity();

std::size_t At(int row, int col) { return static_cast<std::size_t>(row) * N + col; }

// Every weight of the unit's afferent windows, both eyes, set by set(a, b, left, right).
template <class Set>
void SetWindow(KORVEL& net, int row, int col, const Set& set)
{
    for (int a = net.AffFirst(row); a <= net.AffLast(row); ++a)
        for (int b = net.AffFirst(col); b <= net.AffLast(col); ++b)
            set(a, b, net.AffLeft[row][col][a][b], net.AffRight[row][col][a][b]);
}

// Weights that take the kernel off its usual path. A weight that is not finite makes the
// dark eye's term 0·w a NaN in every sum of the unit, so neither eye has a largest input.
void PlantWeights(KORVEL& net)
{
    net.AffLeft[0][0][0][0] = std::numeric_limits<float>::quiet_NaN();  // a corner unit
    net.AffRight[71][40][20][13] = Infinity;
    net.AffLeft[60][5][net.AffLast(60)][0] = -Infinity;
    SetWindow(net, 36, 36, [](int, int, float& l, float& r) { l = r = -0.0f; });  // R = L = 0
    SetWindow(net, 20, 50, [](int, int, float&, float& r) { r = 1e38f; });        // R = ∞
    SetWindow(net, 5, 60, [](int, int, float& l, float& r) {                      // R + L < 0
        l = -0.01f;
        r = -0.02f;
    });
}

void ExpectPlantedValues(const std::vector<double>& values)
{
    for (const std::size_t unit : {At(0, 0), At(71, 40), At(60, 5), At(36, 36), At(5, 60)})
        EXPECT_EQ(values[unit], 0.0) << unit;
    EXPECT_TRUE(std::isnan(values[At(20, 50)]));  // (∞ − L) / ∞
}

struct DominanceCase {
    const char* name;
    Parameters parameters;
    int steps;                          // trained by korvel::Run on 2 threads
    void (*plant)(KORVEL&);             // then this, if any
    void (*check)(const std::vector<double>&);  // what the case is meant to reach
};
void PrintTo(const DominanceCase& c, std::ostream* out) { *out << c.name; }

Parameters IndependentEyes()
{
    Parameters p = DefaultParameters;
    p.RightEye = RightEyeInput::Independent;
    p.AffRadius = 9;
    p.SigmaLong = 5.5f;
    p.SigmaShort = 2.0f;
    return p;
}

// Trained maps hold many different values, of both signs.
void ExpectVariedValues(const std::vector<double>& values)
{
    EXPECT_GT(std::set<double>(values.begin(), values.end()).size(), values.size() / 2);
    EXPECT_LT(*std::min_element(values.begin(), values.end()), 0.0);
    EXPECT_GT(*std::max_element(values.begin(), values.end()), 0.0);
}

class OcularDominanceEquality : public KernelTest, public ::testing::WithParamInterface<DominanceCase> {};

TEST_P(OcularDominanceEquality, EveryUnitEqualsTheReferenceOnAnyThreadCount)
{
    const DominanceCase& c = GetParam();
    korvel::Run run;
    SetComputeThreads(2);
    run.StartFromSeed(77, c.parameters);
    run.Train(c.steps);
    if (c.plant)
        run.EditWeights([&](KORVEL& edited) { c.plant(edited); });
    const KORVEL& net = run.Weights();
    const std::vector<double> reference = ReferenceOcularDominance(net, 0);
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(N * N));
    c.check(reference);
    for (int threads : {1, 2, 3}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        SetComputeThreads(threads);
        const std::vector<double> fast = MeasureOcularDominance(net, 0);
        ASSERT_EQ(fast.size(), reference.size());
        for (std::size_t i = 0; i < fast.size(); ++i)
            ASSERT_EQ(std::memcmp(&fast[i], &reference[i], sizeof(double)), 0)
                << "unit " << i / N << ", " << i % N << ": " << fast[i] << " vs " << reference[i];
    }
    // A margin cuts the same values out of the sheet.
    const std::vector<double> map = MeasureOcularDominance(net, DefaultMapMargin);
    ASSERT_EQ(map.size(), static_cast<std::size_t>(DefaultMapSide * DefaultMapSide));
    for (int r = 0; r < DefaultMapSide; ++r)
        for (int col = 0; col < DefaultMapSide; ++col)
            ASSERT_EQ(std::memcmp(&map[r * DefaultMapSide + col],
                                  &reference[At(r + DefaultMapMargin, col + DefaultMapMargin)], sizeof(double)),
                      0);
}

INSTANTIATE_TEST_SUITE_P(
    Networks, OcularDominanceEquality,
    ::testing::Values(DominanceCase{"Trained", DefaultParameters, 300, nullptr, ExpectVariedValues},
                      DominanceCase{"IndependentEyesWiderWindowsTrained", IndependentEyes(), 300, nullptr,
                                    ExpectVariedValues},
                      DominanceCase{"PlantedWeights", DefaultParameters, 0, PlantWeights, ExpectPlantedValues}),
    [](const ::testing::TestParamInfo<DominanceCase>& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace kerneltest
