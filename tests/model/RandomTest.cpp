// The integer generator and the two random sources built on it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/TestSupport.h"
#include "model/Random.h"

using namespace korvel;

using namespace korveltest;

namespace {

// A state whose next two draws are `first` and then the first of `seconds` that some
// state can give.
std::uint32_t StateForPair(int first, const std::vector<int>& seconds)
{
    for (int second : seconds)
        if (auto state = StateBefore({first, second}))
            return *state;
    ADD_FAILURE() << "no generator state draws " << first << " followed by any of the candidates";
    return 0;
}

}  // namespace

// ---- The integer generator ------------------------------------------------------------

TEST(Generator, FixedSeedsGiveTheirKnownSequences)
{
    struct Case {
        const char* what;
        std::uint32_t seed;
        std::vector<int> values;
    };
    const Case cases[] = {
        {"seed 1: the ISO C example sequence", 1, {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086}},
        {"seed 0 starts with 0", 0, {0, 21468, 9988, 22117, 3498}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RandomSeed(c.seed);
        for (std::size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(RandomInteger(), c.values[i]) << "draw " << i;
    }
}

TEST(Generator, FollowsTheLinearCongruenceForAnySeed)
{
    for (std::uint32_t seed : {0u, 1u, 2u, 42u, 12345u, 0x7FFFFFFFu, 0x80000000u, 4294967295u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomSeed(seed);
        EXPECT_EQ(RandomState(), seed);
        std::uint32_t state = seed;
        for (int i = 0; i < 2000; ++i) {
            state = LcgNext(state);
            ASSERT_EQ(RandomInteger(), LcgValue(state)) << "draw " << i;
        }
        EXPECT_EQ(RandomState(), state);
    }
}

TEST(Generator, SavedStateRepeatsTheSequence)
{
    RandomSeed(777);
    for (int i = 0; i < 13; ++i)
        RandomInteger();
    const std::uint32_t saved = RandomState();
    std::vector<int> first;
    for (int i = 0; i < 50; ++i)
        first.push_back(RandomInteger());
    SetRandomState(saved);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(RandomInteger(), first[i]);
}

TEST(Generator, ValuesCoverZeroTo32767)
{
    RandomSeed(20240601);
    std::vector<int> seen(32768, 0);
    for (int i = 0; i < (1 << 21); ++i) {
        const int value = RandomInteger();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, RandomIntegerMax);
        ++seen[value];
    }
    EXPECT_EQ(RandomIntegerMax, 32767);
    // 64 draws per value on average.
    for (int value = 0; value < 32768; ++value) {
        EXPECT_GT(seen[value], 20) << value;
        EXPECT_LT(seen[value], 120) << value;
    }
}

TEST(Generator, StateSearchOfTheTestsFindsTheWantedDraws)
{
    // The tests below set the generator to states that draw given integers.
    for (const std::vector<int>& wanted :
         std::vector<std::vector<int>>{{24576, 16384}, {16384, 24576}, {8192, 8192}, {0}, {32767}}) {
        const auto state = StateBefore(wanted);
        ASSERT_TRUE(state.has_value());
        SetRandomState(*state);
        for (int value : wanted)
            EXPECT_EQ(RandomInteger(), value);
    }
}

// ---- RandomUniform --------------------------------------------------------------------

// For every draw, the result is the double nearest to draw × K, where K is the value
// nearest 1/32767 that a 64-bit significand holds. The product is formed exactly in
// quadruple precision (a 15-bit integer times a 64-bit significand needs 79 bits) and
// rounded once to double.
TEST(RandomUniform, IsTheNearestDoubleToTheDrawTimesTheExtendedScaleForEveryDraw)
{
    // 1/32767 lies in [2^-15, 2^-14): its 64-bit significand is round(2^78 / 32767).
    const unsigned __int128 twoTo78 = static_cast<unsigned __int128>(1) << 78;
    unsigned __int128 significand = twoTo78 / 32767;
    if (2 * (twoTo78 % 32767) >= 32767)
        ++significand;
    ASSERT_EQ(static_cast<std::uint64_t>(significand >> 63), 1u);
    const __float128 scale = static_cast<__float128>(significand) / static_cast<__float128>(twoTo78);

    int naiveProductDiffers = 0;
    for (int draw = 0; draw <= 32767; ++draw) {
        const auto state = StateBefore({draw});
        ASSERT_TRUE(state.has_value());
        SetRandomState(*state);
        const double got = RandomUniform();
        const double nearest = static_cast<double>(static_cast<__float128>(draw) * scale);
        ASSERT_EQ(got, nearest) << "draw " << draw;
        EXPECT_EQ(RandomState(), LcgNext(*state)) << "one draw per call";
        EXPECT_NE(got, 0.5) << "draw " << draw;
        // In the polar method a uniform becomes 2u − 1 in float; it never vanishes.
        EXPECT_NE(static_cast<float>(2.0 * static_cast<float>(got) - 1.0), 0.0f) << "draw " << draw;
        if (draw * (1.0 / 32767.0) != nearest)
            ++naiveProductDiffers;
    }
    // The check is sharp: multiplying by the double nearest 1/32767 misses at 448 draws.
    EXPECT_EQ(naiveProductDiffers, 448);
}

TEST(RandomUniform, EndsAndMiddleOfTheRange)
{
    struct Case {
        int draw;
        double exact;     // NaN: only the float is checked
        float asFloat;
    };
    const Case cases[] = {
        {0, 0.0, 0.0f},
        {32767, 1.0, 1.0f},
        {16384, NAN, 0.50001526f},
        {16383, NAN, 0.49998474f},
        {24576, NAN, 0.75002289f},
        {8192, NAN, 0.25000763f},
    };
    for (const Case& c : cases) {
        SetRandomState(*StateBefore({c.draw}));
        const double u = RandomUniform();
        if (!std::isnan(c.exact)) {
            EXPECT_EQ(u, c.exact) << c.draw;
        }
        EXPECT_EQ(static_cast<float>(u), c.asFloat) << c.draw;
    }
}

// ---- RandomGauss ----------------------------------------------------------------------

TEST(RandomGauss, AcceptedFirstPairs)
{
    struct Case {
        int first, second;
        float mean, deviation;
        double expected, tolerance;
    };
    const Case cases[] = {
        {24576, 16384, 0.0f, 1.0f, 1.6650, 5e-5},
        {16384, 24576, 0.0f, 1.0f, 0.00010161, 5e-9},  // the first uniform carries the value
        {8192, 8192, 0.0f, 1.0f, -0.83259, 5e-6},
        {24576, 16384, 0.5f, 2.0f, 0.5 + 2 * 1.6650, 1e-4},
        {8192, 8192, -1.0f, 0.1f, -1.0 - 0.083259, 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ", " + std::to_string(c.second));
        const auto state = StateBefore({c.first, c.second});
        ASSERT_TRUE(state.has_value());
        SetRandomState(*state);
        EXPECT_NEAR(RandomGauss(c.mean, c.deviation), c.expected, c.tolerance);
        EXPECT_EQ(RandomState(), StateAfter(*state, 2)) << "an accepted first pair costs two draws";
    }
}

TEST(RandomGauss, AcceptedPairMatchesThePolarFormula)
{
    // x = 2·0.75002289 − 1, y = 2·0.50001526 − 1, s = x² + y², result sqrt(−2 ln s / s)·x.
    const auto state = StateBefore({24576, 16384});
    ASSERT_TRUE(state.has_value());
    SetRandomState(*state);
    const float got = RandomGauss(0.0f, 1.0f);
    const long double x = 0.50004578L, s = 0.25004578L;
    EXPECT_NEAR(got, std::sqrt(-2.0L * std::log(s) / s) * x, 2e-6);
}

// A pair with s ≥ 1 after rounding to float is thrown away: the value is the one that
// the following draws give on their own.
TEST(RandomGauss, RejectedPairsAreRedrawn)
{
    struct Case {
        const char* what;
        int first;
        std::vector<int> seconds;
    };
    const Case cases[] = {
        {"first integer 0 (x = -1)", 0, {16384, 100, 5000, 30000}},
        {"first integer 32767 (x = 1)", 32767, {16384, 100, 5000, 30000}},
        {"both 0", 0, {0}},
        {"both 32767", 32767, {32767}},
        {"x = -1, y = 1", 0, {32767}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t state = StateForPair(c.first, c.seconds);
        SetRandomState(StateAfter(state, 2));
        const float alone = RandomGauss(0.0f, 1.0f);
        const std::uint32_t stateAlone = RandomState();

        SetRandomState(state);
        EXPECT_EQ(Bits(RandomGauss(0.0f, 1.0f)), Bits(alone));
        EXPECT_EQ(RandomState(), stateAlone);
        EXPECT_NE(RandomState(), StateAfter(state, 2));
    }
}

TEST(RandomGauss, PairWhoseSumRoundsToExactlyOneIsRedrawn)
{
    // Pairs whose x² + y² lies just below 1 but rounds to 1.0f.
    const std::pair<int, int> candidates[] = {{3, 16070}, {3, 16697}, {36, 15298}, {36, 17469}, {94, 14631}};
    std::optional<std::uint32_t> state;
    std::pair<int, int> pair;
    for (const auto& candidate : candidates) {
        state = StateBefore({candidate.first, candidate.second});
        if (state) {
            pair = candidate;
            break;
        }
    }
    ASSERT_TRUE(state.has_value());
    const float x = static_cast<float>(2.0 * static_cast<float>(pair.first / 32767.0) - 1.0);
    const float y = static_cast<float>(2.0 * static_cast<float>(pair.second / 32767.0) - 1.0);
    const double exact = static_cast<double>(x) * x + static_cast<double>(y) * y;
    ASSERT_LT(exact, 1.0);
    ASSERT_EQ(static_cast<float>(exact), 1.0f);

    SetRandomState(StateAfter(*state, 2));
    const float alone = RandomGauss(0.0f, 1.0f);
    SetRandomState(*state);
    EXPECT_EQ(Bits(RandomGauss(0.0f, 1.0f)), Bits(alone));
    EXPECT_NE(RandomState(), StateAfter(*state, 2));
}

TEST(RandomGauss, ManyValuesAreStandardNormalAtAbout2Point55DrawsEach)
{
    RandomSeed(31337);
    const int count = 200000;
    long double sum = 0, squares = 0;
    long draws = 0;
    int negative = 0;
    std::uint32_t state = RandomState();
    for (int i = 0; i < count; ++i) {
        const float z = RandomGauss(0.0f, 1.0f);
        ASSERT_TRUE(std::isfinite(z));
        sum += z;
        squares += static_cast<long double>(z) * z;
        negative += z < 0;
        int steps = 0;
        while (state != RandomState() && steps < 200) {
            state = LcgNext(state);
            ++steps;
        }
        ASSERT_EQ(state, RandomState());
        ASSERT_EQ(steps % 2, 0) << "uniforms are drawn in pairs";
        draws += steps;
    }
    const long double mean = sum / count;
    EXPECT_NEAR(static_cast<double>(mean), 0.0, 0.01);
    EXPECT_NEAR(static_cast<double>(std::sqrt(squares / count - mean * mean)), 1.0, 0.01);
    EXPECT_NEAR(negative / static_cast<double>(count), 0.5, 0.01);
    // Each attempt is accepted with probability close to pi/4.
    EXPECT_NEAR(draws / static_cast<double>(count), 8 / 3.141592653589793, 0.02);
}
