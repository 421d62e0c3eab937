// The canvas's pixel rules: rectangles without their right and bottom edges, lines
// without their end point and with ties toward the start.
#include <QImage>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "picture/Canvas.h"

using namespace korvel;

namespace {
// All three colours carry alpha 0xff, which is what QImage::pixel returns for Format_RGB32, so
// pixels can be compared with them by plain equality.
constexpr QRgb Pen = 0xff0000ffu;
constexpr QRgb Brush = 0xff00ff00u;
constexpr QRgb Background = 0xffffffffu;

// The picture as rows of characters: 'P' pen, 'B' brush, '.' background.
std::vector<std::string> Art(const QImage& image)
{
    // Row 0 is the top of the picture. A pixel in none of the three colours becomes '?', so a
    // blended or stray colour fails the comparison instead of passing for background.
    std::vector<std::string> rows;
    for (int y = 0; y < image.height(); ++y) {
        std::string row;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            row += pixel == Pen ? 'P' : pixel == Brush ? 'B' : pixel == Background ? '.' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

using Pixels = std::set<std::pair<int, int>>;

// A set records which pixels have the pen's colour, not the order they were painted in or how
// often; the expected lists may therefore follow the line's direction.
Pixels PenPixels(const QImage& image)
{
    Pixels pixels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == Pen)
                pixels.insert({x, y});
    return pixels;
}

QImage BlankPicture(int width, int height)
{
    // A new QImage holds uninitialised pixels, so the fill must come before anything is read or
    // compared.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Background);
    return image;
}

// The corners are passed to Rectangle as they stand, in either order. The expected rows must match
// the 7 × 6 picture the test makes.
struct RectangleCase {
    const char* name;
    int x1, y1, x2, y2;
    Canvas::BrushStyle brush;
    std::vector<std::string> expected;
};

class CanvasRectangle : public ::testing::TestWithParam<RectangleCase> {};

TEST_P(CanvasRectangle, PaintsBorderWithPenAndInsideWithBrushLeavingRightAndBottomEdgesOut)
{
    const RectangleCase& c = GetParam();
    QImage picture = BlankPicture(7, 6);
    Canvas canvas(picture);
    canvas.SetPenColour(Pen);
    canvas.SetBrushColour(Brush);
    canvas.SetBrushStyle(c.brush);
    canvas.Rectangle(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(Art(picture), c.expected);
}

// The far corner is exclusive: 1, 1, 5, 5 covers columns and rows 1 to 4. From -1, -1 to 8, 7 the
// border falls on columns -1 and 7 and rows -1 and 6, all just outside, so brush alone is seen. In
// the case clipped at the right the border's right side would be column 8, so row 3 ends in brush
// without a closing 'P'.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanvasRectangle,
    ::testing::Values(
        RectangleCase{"Solid", 1, 1, 5, 5, Canvas::BrushStyle::Solid,
                      {".......", ".PPPP..", ".PBBP..", ".PBBP..", ".PPPP..", "......."}},
        RectangleCase{"Clear", 1, 1, 5, 5, Canvas::BrushStyle::Clear,
                      {".......", ".PPPP..", ".P..P..", ".P..P..", ".PPPP..", "......."}},
        RectangleCase{"CornersSwapped", 5, 5, 1, 1, Canvas::BrushStyle::Solid,
                      {".......", ".PPPP..", ".PBBP..", ".PBBP..", ".PPPP..", "......."}},
        RectangleCase{"OneByOne", 2, 3, 3, 4, Canvas::BrushStyle::Solid,
                      {".......", ".......", ".......", "..P....", ".......", "......."}},
        RectangleCase{"Empty", 2, 2, 2, 4, Canvas::BrushStyle::Solid,
                      {".......", ".......", ".......", ".......", ".......", "......."}},
        RectangleCase{"BorderOutsideThePicture", -1, -1, 8, 7, Canvas::BrushStyle::Solid,
                      {"BBBBBBB", "BBBBBBB", "BBBBBBB", "BBBBBBB", "BBBBBBB", "BBBBBBB"}},
        RectangleCase{"ClippedAtTheRight", 4, 2, 9, 5, Canvas::BrushStyle::Solid,
                      {".......", ".......", "....PPP", "....PBB", "....PPP", "......."}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// With one colour for both, a gap between border and inside would show as background. The brush
// style is not set here, so the test also needs a new canvas to fill by default.
TEST(CanvasRectangleColours, SameBrushAndPenFillTheWholeSquare)
{
    QImage picture = BlankPicture(12, 12);
    Canvas canvas(picture);
    canvas.SetPenColour(Brush);
    canvas.SetBrushColour(Brush);
    canvas.Rectangle(0, 0, 10, 10);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(picture.pixel(x, y), x < 10 && y < 10 ? Brush : Background) << x << "," << y;
}

struct LineCase {
    const char* name;
    int x1, y1, x2, y2;
    Pixels expected;
};

class CanvasLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(CanvasLine, PaintsMaxOfDxDyPixelsWithoutTheEndPoint)
{
    const LineCase& c = GetParam();
    QImage picture = BlankPicture(8, 8);
    Canvas canvas(picture);
    canvas.SetPenColour(Pen);
    canvas.MoveTo(c.x1, c.y1);
    canvas.LineTo(c.x2, c.y2);
    EXPECT_EQ(PenPixels(picture), c.expected);
    // The pen ends at the given point even though that pixel is not painted, also for a line of no
    // length and for one that ends outside the picture at (-3, 1).
    EXPECT_EQ(canvas.PenPosition(), QPoint(c.x2, c.y2));
}

// The longer axis advances one pixel a step and the other is rounded, ties going to the start's
// side. From (4, 2) to (5, 7) x is 4 + i/5, so 4, 4.2, 4.4, 4.6, 4.8 give 4, 4, 4, 5, 5. From (5,
// 5) to (1, 3) y is 5, 4.5, 4, 3.5, and the ties stay at the larger y: 5, 5, 4, 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanvasLine,
    ::testing::Values(
        LineCase{"Right", 0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}},
        LineCase{"Left", 3, 0, 0, 0, {{3, 0}, {2, 0}, {1, 0}}},
        LineCase{"Down", 1, 1, 1, 4, {{1, 1}, {1, 2}, {1, 3}}},
        LineCase{"Up", 1, 4, 1, 1, {{1, 4}, {1, 3}, {1, 2}}},
        LineCase{"Diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
        LineCase{"AntiDiagonal", 7, 2, 2, 7, {{7, 2}, {6, 3}, {5, 4}, {4, 5}, {3, 6}}},
        // floor((2·i·1 + 3) / 8): 0, 0, 0, 1.
        LineCase{"ShallowSlope", 0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
        // Pixel 1 lies exactly halfway: it stays on the start point's side.
        LineCase{"TieGoesToStart", 0, 0, 2, 1, {{0, 0}, {1, 0}}},
        LineCase{"TieGoesToStartBackwards", 2, 1, 0, 0, {{2, 1}, {1, 1}}},
        LineCase{"Steep", 0, 0, 1, 2, {{0, 0}, {0, 1}}},
        LineCase{"SteepFiveByOne", 4, 2, 5, 7, {{4, 2}, {4, 3}, {4, 4}, {5, 5}, {5, 6}}},
        LineCase{"UpAndLeft", 5, 5, 1, 3, {{5, 5}, {4, 5}, {3, 4}, {2, 4}}},
        LineCase{"ZeroLength", 4, 4, 4, 4, {}},
        LineCase{"ClippedAtTheLeft", 1, 1, -3, 1, {{1, 1}, {0, 1}}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(CanvasLineChain, EachLineStartsWhereThePreviousEnded)
{
    QImage picture = BlankPicture(6, 6);
    Canvas canvas(picture);
    canvas.SetPenColour(Pen);
    canvas.MoveTo(0, 0);
    canvas.LineTo(3, 0);
    // No MoveTo comes between: the first line leaves (3, 0) unpainted and the second paints it as
    // its own start. Only the chain's last point, (3, 3), stays out.
    canvas.LineTo(3, 3);
    EXPECT_EQ(PenPixels(picture), (Pixels{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}}));
}

TEST(CanvasDraw, CopiesAPictureAtAnOffsetClippedToTheTarget)
{
    QImage source = BlankPicture(3, 2);
    source.fill(Pen);
    QImage target = BlankPicture(5, 4);
    Canvas canvas(target);
    // The source would cover columns 3 to 5 and rows 1 to 2; the target is 5 wide, so column 5 is
    // dropped.
    canvas.Draw(3, 1, source);
    EXPECT_EQ(Art(target), (std::vector<std::string>{".....", "...PP", "...PP", "....."}));
}

TEST(CanvasChanges, EveryDrawingOperationReportsAChange)
{
    QImage picture = BlankPicture(4, 4);
    int changes = 0;
    // The callback counts through a reference. Rectangle, LineTo and Draw account for the 3
    // expected calls, so MoveTo must not report a change.
    Canvas canvas(picture, [&] { ++changes; });
    canvas.Rectangle(0, 0, 2, 2);
    canvas.MoveTo(0, 0);
    canvas.LineTo(3, 3);
    // The copy gives Draw a source separate from the picture the canvas is painting on.
    canvas.Draw(0, 0, picture.copy());
    EXPECT_EQ(changes, 3);
}
}  // namespace
