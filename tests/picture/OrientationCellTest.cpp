// One cell of the orientation map: the grey level and line colour of each of the 24 test
// angles, and the pixels of the line.
#include <QImage>
#include <gtest/gtest.h>
#include <set>
#include <utility>

#include "picture/OrientationCell.h"
#include "WindowTesting.h"

using namespace korvel;

namespace {
using Pixels = std::set<std::pair<int, int>>;

// The first cell, unit (18, 18), painted on a white picture of one cell and a bit.
QImage FirstCell(int k)
{
    QImage picture(12, 12, QImage::Format_RGB32);
    picture.fill(Colour::White);
    Canvas canvas(picture);
    PaintOrientationCell(canvas, 10, 18, 18, 18, AngleOfTestIndex(k));
    return picture;
}

class OrientationCellAngle : public ::testing::TestWithParam<AngleLook> {};

TEST_P(OrientationCellAngle, SquareIsTheAnglesGreyAndTheLineItsColour)
{
    const AngleLook& c = GetParam();
    const QImage picture = FirstCell(c.k);
    int linePixels = 0;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const QRgb pixel = picture.pixel(x, y);
            if (x >= 10 || y >= 10) {
                EXPECT_EQ(pixel, Colour::White) << x << "," << y;
            } else if (pixel == c.line) {
                ++linePixels;
            } else {
                EXPECT_EQ(pixel, Colour::Grey(c.grey)) << x << "," << y;
            }
        }
    }
    // A line 0.6 cells long paints 5 or 6 pixels of a 10-pixel cell.
    EXPECT_GE(linePixels, 5);
    EXPECT_LE(linePixels, 6);
    EXPECT_EQ(OrientationLineColour(c.grey), c.line);
}

INSTANTIATE_TEST_SUITE_P(TestAngles, OrientationCellAngle, ::testing::ValuesIn(AngleTable),
                         [](const auto& testInfo) { return std::string("k").append(std::to_string(testInfo.param.k)); });

struct LineCase {
    int k;
    Pixels pixels;
};

class OrientationCellLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(OrientationCellLine, FirstCellLinePixels)
{
    const LineCase& c = GetParam();
    const QImage picture = FirstCell(c.k);
    const QRgb lineColour = AngleTable[c.k].line;
    Pixels painted;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            if (picture.pixel(x, y) == lineColour)
                painted.insert({x, y});
    EXPECT_EQ(painted, c.pixels);
}

// End points ⌊10·(0.5 ± 0.3·cos a)⌋, ⌊10·(0.5 ∓ 0.3·sin a)⌋ in double precision; the end
// point itself is not painted.
INSTANTIATE_TEST_SUITE_P(
    TestAngles, OrientationCellLine,
    ::testing::Values(
        // (8, 5) to (2, 5): horizontal, x = 2 left out.
        LineCase{0, {{8, 5}, {7, 5}, {6, 5}, {5, 5}, {4, 5}, {3, 5}}},
        // (7, 4) to (2, 5).
        LineCase{1, {{7, 4}, {6, 4}, {5, 4}, {4, 5}, {3, 5}}},
        // (7, 2) to (2, 7).
        LineCase{6, {{7, 2}, {6, 3}, {5, 4}, {4, 5}, {3, 6}}},
        // (4, 2) to (5, 7): the float nearest pi/2 lies just above it.
        LineCase{12, {{4, 2}, {4, 3}, {4, 4}, {5, 5}, {5, 6}}},
        // (2, 2) to (7, 7).
        LineCase{18, {{2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}},
        // (2, 4) to (7, 5).
        LineCase{23, {{2, 4}, {3, 4}, {4, 4}, {5, 5}, {6, 5}}}),
    [](const auto& testInfo) { return std::string("k").append(std::to_string(testInfo.param.k)); });
}  // namespace
