// The difference of Gaussians against a direct two-dimensional sum written plainly here:
// the 2-D kernel normalised as a whole, each mirrored index found by reflecting until it
// lands inside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "model/RetinalFilter.h"

using namespace korvel;

namespace {

// Reflects `index` at the edges (the edge sample repeated) until it lies in 0 … size − 1.
int ReflectedIndex(int index, int size)
{
    // Each pass folds the index over one edge, so an index far outside takes several: 7 with size
    // 2 goes to -4, then 3, then 0. The size must be at least 1; with 0 the index would swing
    // between 0 and -1 for ever.
    while (index < 0 || index >= size)
        index = index < 0 ? -1 - index : 2 * size - 1 - index;
    return index;
}

// G(sigma) * source at every pixel, from the whole 2-D kernel.
std::vector<double> DirectGaussian(const std::vector<double>& source, int rows, int cols, double sigma)
{
    // Both sides must cut the kernel at the same radius: a weight at 3 sigma is still about 0.011
    // of the peak, far above the 1e-6 tolerance. A sigma of 0.7 gives radius 3, and 4.0 gives 12.
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    // Summed over the cut square, so the weights divided by it add up to 1 whatever the cut leaves
    // out.
    double total = 0;
    for (int y = -radius; y <= radius; ++y)
        for (int x = -radius; x <= radius; ++x)
            total += std::exp(-(x * x + y * y) / (2 * sigma * sigma));
    std::vector<double> blurred(source.size(), 0.0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            double sum = 0;
            for (int y = -radius; y <= radius; ++y)
                for (int x = -radius; x <= radius; ++x) {
                    const double weight = std::exp(-(x * x + y * y) / (2 * sigma * sigma)) / total;
                    // Row and column are mirrored separately, so a corner overshoot folds once
                    // along each axis before the two join into a row-major index.
                    sum += weight * source[static_cast<std::size_t>(ReflectedIndex(r + y, rows) * cols +
                                                                    ReflectedIndex(c + x, cols))];
                }
            blurred[static_cast<std::size_t>(r * cols + c)] = sum;
        }
    return blurred;
}

std::vector<double> DirectDifference(const std::vector<double>& source, int rows, int cols, double centre,
                                     double surround)
{
    std::vector<double> difference = DirectGaussian(source, rows, cols, centre);
    const std::vector<double> wide = DirectGaussian(source, rows, cols, surround);
    // Centre minus surround; swapping the two would flip every sign.
    for (std::size_t i = 0; i < difference.size(); ++i)
        difference[i] -= wide[i];
    return difference;
}

std::vector<double> RandomSource(int rows, int cols, unsigned seed)
{
    // A fixed seed repeats the same values on each run, so a failure can be reproduced.
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::vector<double> source(static_cast<std::size_t>(rows * cols));
    for (double& value : source)
        value = uniform(generator);
    return source;
}

std::vector<double> BrightPixel(int rows, int cols, int row, int col)
{
    std::vector<double> source(static_cast<std::size_t>(rows * cols), 0.0);
    source[static_cast<std::size_t>(row * cols + col)] = 1.0;
    return source;
}

// Every value of `filtered` within 1e-6 of the largest |direct|.
void ExpectCloseToDirect(const std::vector<double>& filtered, const std::vector<double>& direct)
{
    // A fatal assertion leaves only this function, but that is enough to keep the loop below from
    // reading past a shorter `filtered`.
    ASSERT_EQ(filtered.size(), direct.size());
    double largest = 0;
    for (const double value : direct)
        largest = std::max(largest, std::abs(value));
    // The tolerance scales with this value, so an all-zero reference would demand exact equality
    // and prove little.
    ASSERT_GT(largest, 0.0);
    for (std::size_t i = 0; i < direct.size(); ++i)
        EXPECT_NEAR(filtered[i], direct[i], 1e-6 * largest) << "at " << i;
}

struct Source {
    const char* what;
    int rows, cols;
    std::vector<double> values;
    double centre, surround;
};

}  // namespace

TEST(RetinalFilter, MatchesTheDirectTwoDimensionalSum)
{
    // With centre 0.8 the radius is 3, so the window at pixel (1, 2) crosses both the top and left
    // edges. The 3 × 4 source meets a surround radius of 12 and is mirrored several times over.
    const Source sources[] = {
        {"random", 20, 20, RandomSource(20, 20, 1), 1.0, 3.0},
        {"bright pixel near a corner", 16, 16, BrightPixel(16, 16, 1, 2), 0.8, 2.5},
        {"smaller than the half-width", 3, 4, RandomSource(3, 4, 2), 1.5, 4.0},
        {"non-square", 7, 13, RandomSource(7, 13, 3), 1.0, 2.2},
        {"one row", 1, 9, RandomSource(1, 9, 4), 0.7, 1.9},
    };
    for (const Source& source : sources) {
        SCOPED_TRACE(source.what);
        ExpectCloseToDirect(
            DifferenceOfGaussians(source.values.data(), source.rows, source.cols, source.centre, source.surround),
            DirectDifference(source.values, source.rows, source.cols, source.centre, source.surround));
    }
}

// One filter reused on sources of changing sizes: its scratch rows follow each size.
TEST(RetinalFilter, OneFilterServesSourcesOfAnySize)
{
    RetinalFilter filter(1.2, 3.5);
    // The last size repeats the first, seed 2424 included, after smaller and differently shaped
    // sources have gone through the filter.
    for (const auto& [rows, cols] : {std::pair{24, 24}, std::pair{5, 9}, std::pair{30, 11}, std::pair{24, 24}}) {
        const std::vector<double> source = RandomSource(rows, cols, static_cast<unsigned>(rows * 100 + cols));
        // Source values lie in 0 … 1, so a difference of two weighted means stays within -1 … 1
        // and a pixel left at -99 fails.
        std::vector<double> filtered(source.size(), -99.0);
        filter.Apply(source.data(), rows, cols, filtered.data());
        SCOPED_TRACE(testing::Message() << rows << " × " << cols);
        ExpectCloseToDirect(filtered, DirectDifference(source, rows, cols, 1.2, 3.5));
    }
}

// Both kernels sum to 1, so a constant source has no difference anywhere, even where the
// mirror repeats the source many times.
TEST(RetinalFilter, ConstantSourceGivesZero)
{
    // The bound here is absolute, since a zero result offers no largest value to scale by. On 2 ×
    // 3 the surround radius of 12 makes the mirror repeat.
    for (const auto& [rows, cols] : {std::pair{24, 24}, std::pair{2, 3}}) {
        const std::vector<double> source(static_cast<std::size_t>(rows * cols), 0.75);
        for (const double value : DifferenceOfGaussians(source.data(), rows, cols, 0.9, 4.0))
            EXPECT_NEAR(value, 0.0, 1e-12) << rows << " × " << cols;
    }
}

TEST(RetinalFilter, MirrorIndexRepeatsTheEdge)
{
    struct Case {
        int index, size, expected;
    };
    // Worked by hand, independently of ReflectedIndex: -11 of 5 goes to 10, then -1, then 0.
    const Case cases[] = {
        {-1, 5, 0}, {-2, 5, 1}, {5, 5, 4}, {6, 5, 3}, {0, 5, 0}, {4, 5, 4},
        {-5, 5, 4}, {-6, 5, 4}, {10, 5, 0}, {-11, 5, 0}, {-3, 1, 0}, {7, 2, 0},
    };
    for (const Case& test : cases)
        EXPECT_EQ(MirrorIndex(test.index, test.size), test.expected) << test.index << " of " << test.size;
    // The mirrored pattern repeats every 2 × size indices, so even size 6 is swept through more
    // than six periods.
    for (int size = 1; size <= 6; ++size)
        for (int index = -40; index <= 40; ++index)
            EXPECT_EQ(MirrorIndex(index, size), ReflectedIndex(index, size)) << index << " of " << size;
}
