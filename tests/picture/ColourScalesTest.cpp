// The colour scales of the pictures, against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "picture/ColourScales.h"

using namespace korvel;
using std::numbers::pi;

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
// Alpha is dropped here, so these tests compare the red, green and blue levels only.
Rgb Of(QRgb colour) { return {qRed(colour), qGreen(colour), qBlue(colour)}; }
// GoogleTest finds this overload by argument-dependent lookup and prints the three levels when a
// comparison fails, instead of raw bytes.
void PrintTo(const Rgb& c, std::ostream* out) { *out << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

// Hue = angle / π × 360°: π/8 is hue 45°, 0.75 of the way from red to yellow (191.25 → 191).
TEST(ColourScales, OrientationHueFollowsTheHueCircleAndScalesByValue)
{
    // Angles repeat after π: -π/6 is hue -60°, the same magenta as 5π/6 at 300°. A value of 2 is
    // held at 1, and NaN in either argument gives black.
    const struct {
        double angle, value;
        Rgb expected;
    } cases[] = {
        {0, 1, {255, 0, 0}},           {pi / 8, 1, {255, 191, 0}},     {pi / 6, 1, {255, 255, 0}},
        {pi / 4, 1, {128, 255, 0}},    {pi / 3, 1, {0, 255, 0}},      {pi / 2, 1, {0, 255, 255}},
        {2 * pi / 3, 1, {0, 0, 255}},  {5 * pi / 6, 1, {255, 0, 255}}, {11 * pi / 12, 1, {255, 0, 128}},
        {pi, 1, {255, 0, 0}},          {-pi / 6, 1, {255, 0, 255}},   {pi / 8, 0.5, {128, 96, 0}},
        {pi / 3, 0.5, {0, 128, 0}},    {pi / 2, 0, {0, 0, 0}},        {pi / 2, 2, {0, 255, 255}},
        {pi / 2, NAN, {0, 0, 0}},      {NAN, 1, {0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Of(OrientationHue(c.angle, c.value)), c.expected) << c.angle << " at value " << c.value;
}

TEST(ColourScales, FractionGreyRunsFromBlackToWhite)
{
    // Half of 255 is 127.5, which rounds up to 128. Fractions outside 0 to 1 are held at the ends,
    // and NaN gives black.
    const struct {
        double fraction;
        int grey;
    } cases[] = {{0, 0}, {0.5, 128}, {0.2, 51}, {1, 255}, {-1, 0}, {3, 255}, {NAN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Of(FractionGrey(c.fraction)), (Rgb{c.grey, c.grey, c.grey})) << c.fraction;
}

// White at 0, the end colours at ±limit and beyond, halfway mixes at ±limit/2.
TEST(ColourScales, DivergingScaleEndsAndMiddle)
{
    // Halfway to red is (216.5, 139.5, 149), rounded up to (217, 140, 149). A limit of 0 gives
    // white even for a nonzero value, and so does a NaN value.
    const struct {
        double value, limit;
        Rgb expected;
    } cases[] = {
        {0, 2, {255, 255, 255}},  {2, 2, {178, 24, 43}},     {-2, 2, {33, 102, 172}},
        {1, 2, {217, 140, 149}},  {-1, 2, {144, 179, 214}},  {7, 2, {178, 24, 43}},
        {-7, 2, {33, 102, 172}},  {1, 0, {255, 255, 255}},   {NAN, 2, {255, 255, 255}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Of(DivergingColour(c.value, c.limit)), c.expected) << c.value << " of " << c.limit;
    EXPECT_EQ(Of(DivergingPositive), (Rgb{178, 24, 43}));
    EXPECT_EQ(Of(DivergingNegative), (Rgb{33, 102, 172}));
}

// +v and −v lie the same fraction of the way from white to their end colours.
TEST(ColourScales, DivergingScaleIsSymmetricAboutZero)
{
    const double limit = 0.03;
    // Zero is left out because both signs give the same colour there.
    for (int i = 1; i <= 40; ++i) {
        const double v = limit * i / 40;
        const Rgb plus = Of(DivergingColour(v, limit)), minus = Of(DivergingColour(-v, limit));
        // Each side is measured in the channel that changes most, green for red's end and red for
        // blue's, so that rounding to whole levels costs least. At i = 20 green is 139.5, stored
        // as 140, and the fraction reads 115/231 = 0.4978: off by exactly half a level, with the
        // extra 0.001 in the tolerance left for floating-point error.
        const double towardsRed = (255.0 - plus.g) / (255 - 24);
        const double towardsBlue = (255.0 - minus.r) / (255 - 33);
        EXPECT_NEAR(towardsRed, i / 40.0, 0.501 / (255 - 24)) << v;  // half a level of rounding
        EXPECT_NEAR(towardsBlue, i / 40.0, 0.501 / (255 - 33)) << v;
    }
}

TEST(ColourScales, SequentialScaleRunsThroughItsStops)
{
    // Between stops the channels are mixed linearly: 0.125 lies midway between the first two,
    // (63.5, 41.5, 111.5), rounded up. Fractions out of range take the nearest end, and NaN the
    // first stop.
    const struct {
        double fraction;
        Rgb expected;
    } cases[] = {
        {0, {68, 1, 84}},       {0.25, {59, 82, 139}}, {0.5, {33, 145, 140}}, {0.75, {94, 201, 98}},
        {1, {253, 231, 37}},    {0.125, {64, 42, 112}}, {-1, {68, 1, 84}},     {5, {253, 231, 37}},
        {NAN, {68, 1, 84}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Of(SequentialColour(c.fraction)), c.expected) << c.fraction;
}

}  // namespace
