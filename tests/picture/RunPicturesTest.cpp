// The pictures of a run: the trainer's spot map against the window's painting, and the
// cells of the other pictures, placed on the window's axes and coloured by their scales,
// from small maps whose pixels are worked out here.
#include <QImage>
#include <cmath>
#include <numbers>

#include "model/MapAnalysis.h"
#include "picture/ColourScales.h"
#include "picture/MapPicture.h"
#include "picture/RunPictures.h"
#include "support/Processes.h"
#include "WindowTesting.h"

using namespace korvel;
using std::numbers::pi;

namespace {

constexpr int Side = 36, Margin = 18, Cell = 10;

// A pixel of map cell (i, j), i along x, j along y: (x, y) within the cell, its middle by default.
QRgb CellPixel(const QImage& picture, int i, int j, int x = Cell / 2, int y = Cell / 2)
{
    return picture.pixel(MapOrigin.x() + i * Cell + x, MapOrigin.y() + j * Cell + y);
}

using TrainerRunPictures = WindowTestBase;

TEST_F(TrainerRunPictures, SpotMapIsTheWindowsPaintingOfTheLogsClosingBlock)
{
    const ProgramResult run = RunProgram({.argv = {KORVEL_TRAIN, "--seed", "3", "--steps", "2", "--pictures", "pics"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::vector<float>> maps = LogMaps(ReadFile("log"));
    ASSERT_EQ(maps.size(), 2u);
    const QImage written(QString::fromUtf8("pics/spot-map.png"), "png");
    ASSERT_EQ(written.size(), QSize(560, 480));
    const QImage window = PaintMapPicture(maps.back(), Margin, CortexSide);  // 384 × 384, as the window's
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32).copy(QRect(MapOrigin, QSize(360, 360))),
              window.copy(0, 0, 360, 360));
}

// Unit (row 20, col 23) is cell (2, 5) and unit (row 48, col 19) cell (30, 1); every other
// unit is unresponsive (preference and selectivity 0). A transposed picture would show
// them at (5, 2) and (1, 30).
TEST(RunPictures, MapCellsLieOnTheWindowsAxesInTheirScalesColours)
{
    GratingMap map;
    map.units.assign(Side * Side, GratingResponse{});
    map.units[2 * Side + 5] = {pi / 3, 0.25, 6, true};
    map.units[30 * Side + 1] = {pi / 2, 0.5, 8, true};
    std::vector<float> angles(Side * Side, 0.0f);
    angles[2 * Side + 5] = TestAngle(8);  // π/3
    angles[30 * Side + 1] = TestAngle(12);  // π/2

    const QImage grating = PaintGratingMapPicture(map, "test");
    EXPECT_EQ(CellPixel(grating, 2, 5), qRgb(0, 128, 0));  // green at half the largest selectivity
    EXPECT_EQ(CellPixel(grating, 30, 1), qRgb(0, 255, 255));  // cyan at the largest
    EXPECT_EQ(CellPixel(grating, 5, 2), qRgb(0, 0, 0));
    EXPECT_EQ(CellPixel(grating, 1, 30), qRgb(0, 0, 0));

    const QImage selectivity = PaintSelectivityPicture(map, "test");
    EXPECT_EQ(CellPixel(selectivity, 2, 5), qRgb(128, 128, 128));
    EXPECT_EQ(CellPixel(selectivity, 30, 1), qRgb(255, 255, 255));
    EXPECT_EQ(CellPixel(selectivity, 5, 2), qRgb(0, 0, 0));

    const QImage hues = PaintSpotHuePicture(angles, Margin, "test");
    EXPECT_EQ(CellPixel(hues, 2, 5), qRgb(0, 255, 0));
    EXPECT_EQ(CellPixel(hues, 30, 1), qRgb(0, 255, 255));
    EXPECT_EQ(CellPixel(hues, 5, 2), qRgb(255, 0, 0));
    for (const QImage* picture : {&grating, &selectivity, &hues})
        EXPECT_EQ(picture->size(), QSize(560, 480));
}

// A map of another size, 24 units a side (a 48-unit sheet, margin 12): 360 / 24 = 15 pixels a
// cell, each in the hue of its own angle, the last unit's cell too.
TEST(RunPictures, ASpotMapOfAnotherSizeFillsTheMapArea)
{
    constexpr int side = 24, cell = 15;
    std::vector<float> angles(side * side, 0.0f);  // red
    angles[23 * side + 0] = TestAngle(8);    // π/3, green
    angles[23 * side + 23] = TestAngle(12);  // π/2, cyan
    const QImage hues = PaintSpotHuePicture(angles, 12, "test");
    auto at = [&](int i, int j, int x, int y) { return hues.pixel(MapOrigin + QPoint(i * cell + x, j * cell + y)); };
    EXPECT_EQ(at(23, 0, 0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(at(23, 0, 14, 14), qRgb(0, 255, 0));
    EXPECT_EQ(at(23, 23, 14, 14), qRgb(0, 255, 255));
    EXPECT_EQ(at(22, 0, 14, 7), qRgb(255, 0, 0));
}

// A map wider than the map area, 400 units a side (a 400-unit sheet with margin 0), is
// shrunk into the 360 pixels: its last cells reach the area's far corner and nothing is
// painted past it, where the key's gap is white.
TEST(RunPictures, AMapWiderThanTheAreaIsShrunkIntoIt)
{
    constexpr int side = 400;
    std::vector<float> angles(side * side, TestAngle(8));  // π/3, green
    angles[static_cast<std::size_t>(side - 1) * side + side - 1] = TestAngle(12);  // π/2, cyan
    const QImage hues = PaintSpotHuePicture(angles, 0, "test");
    EXPECT_EQ(hues.pixel(MapOrigin), qRgb(0, 255, 0));
    EXPECT_EQ(hues.pixel(MapOrigin + QPoint(MapPixels - 1, MapPixels - 1)), qRgb(0, 255, 255));
    EXPECT_EQ(hues.pixel(MapOrigin + QPoint(MapPixels + 8, 100)), qRgb(255, 255, 255));
    EXPECT_EQ(hues.pixel(MapOrigin + QPoint(100, MapPixels + 3)), qRgb(255, 255, 255));
}

// A fixed selectivity scale sets the brightness of every map alike: selectivity 0.25 over a
// scale of 1 is a quarter (green 64), 0.5 a half; a selectivity above the scale is held at full.
TEST(RunPictures, SelectivityScaleFixesTheBrightness)
{
    GratingMap map;
    map.units.assign(Side * Side, GratingResponse{});
    map.units[2 * Side + 5] = {pi / 3, 0.25, 6, true};
    map.units[30 * Side + 1] = {pi / 3, 0.5, 8, true};
    const QImage grating = PaintGratingMapPicture(map, "test", 1.0);
    EXPECT_EQ(CellPixel(grating, 2, 5), qRgb(0, 64, 0));
    EXPECT_EQ(CellPixel(grating, 30, 1), qRgb(0, 128, 0));
    const QImage held = PaintSelectivityPicture(map, "test", 0.25);
    EXPECT_EQ(CellPixel(held, 2, 5), qRgb(255, 255, 255));
    EXPECT_EQ(CellPixel(held, 30, 1), qRgb(255, 255, 255));
}

// One tile, unit (24, 18) = tile (1, 0): retinal centre (8, 6), window rows 2 … 14 and
// columns 0 … 12. Weight +2 at retina (5, 10) and −1 at (11, 1), on the limit 2.
TEST(RunPictures, ReceptiveFieldTilesRunRetinaRowsAlongX)
{
    WeightWindow window;
    window.row = 24;
    window.col = 18;
    window.centreRow = 8;
    window.centreCol = 6;
    window.firstRow = 2;
    window.firstCol = 0;
    window.rows = window.cols = 13;
    window.weights.assign(13 * 13, 0.0f);
    window.weights[(5 - 2) * 13 + (10 - 0)] = 2.0f;
    window.weights[(11 - 2) * 13 + (1 - 0)] = -1.0f;
    const QImage grid = PaintReceptiveFieldGrid({window}, Margin, 6, 6, "test");
    const QPoint tile = MapOrigin + QPoint(ReceptiveFieldTilePitch, 0);
    auto cell = [&](int x, int y) { return grid.pixel(tile + QPoint(x * 5 + 2, y * 5 + 2)); };
    EXPECT_EQ(cell(3, 10), DivergingPositive);                  // retina row 5 − 8 + 6 along x
    EXPECT_EQ(cell(9, 1), qRgb(144, 179, 214));                  // half the limit below 0
    EXPECT_EQ(cell(10, 3), qRgb(255, 255, 255));                 // the transposed place holds 0
    EXPECT_EQ(cell(0, 0), qRgb(255, 255, 255));
}

// z = exp(2iθ) = exp(2πi·(3·row − 5·col)/36): all power at (k_row, k_col) = (3, −5), drawn at
// cell (18 + 3, 18 − 5), with k_row along x. The circle of mean |k| passes through the
// middles of that cell and its transpose, so the corners away from it are read.
TEST(RunPictures, PowerSpectrumOfAPlaneWavePeaksAtItsWavevector)
{
    std::vector<double> angles(Side * Side);
    for (int r = 0; r < Side; ++r)
        for (int c = 0; c < Side; ++c)
            angles[r * Side + c] = pi * (3 * r - 5 * c) / Side;
    const std::vector<double> power = PowerSpectrum(angles, std::vector<bool>(Side * Side, true), Side);
    ASSERT_EQ(power.size(), static_cast<std::size_t>(Side * Side));
    EXPECT_NEAR(power[(18 + 3) * Side + (18 - 5)], std::pow(Side, 4), 1e-6 * std::pow(Side, 4));
    const double size = HypercolumnSize(angles, std::vector<bool>(Side * Side, true), Side);
    const QImage picture = PaintPowerSpectrumPicture(power, Side, size, "test");
    EXPECT_EQ(CellPixel(picture, 21, 13, Cell - 1, 0), SequentialColour(1));
    EXPECT_EQ(CellPixel(picture, 13, 21, 0, Cell - 1), SequentialColour(0));
    EXPECT_EQ(CellPixel(picture, 18, 18), qRgb(0xd8, 0xd8, 0xd8));  // k = 0, on no scale
}

// Unit (row 20, col 23) favours the left eye alone, unit (row 48, col 19) the right one
// alone, unit (row 18, col 18) halfway to the right; every other unit is balanced.
TEST(RunPictures, OcularDominanceCellsInTheTwoColourScale)
{
    std::vector<double> values(Side * Side, 0.0);
    values[2 * Side + 5] = -1.0;
    values[30 * Side + 1] = 1.0;
    values[0] = 0.5;
    const QImage picture = PaintOcularDominancePicture(values, Margin, "test");
    ASSERT_EQ(picture.size(), QSize(560, 480));
    EXPECT_EQ(CellPixel(picture, 2, 5), DivergingNegative);
    EXPECT_EQ(CellPixel(picture, 30, 1), DivergingPositive);
    EXPECT_EQ(CellPixel(picture, 5, 2), qRgb(255, 255, 255));
    EXPECT_EQ(CellPixel(picture, 1, 30), qRgb(255, 255, 255));
    // Halfway from white to the right eye's red.
    EXPECT_EQ(CellPixel(picture, 0, 0), DivergingColour(0.5, 1.0));
    EXPECT_NE(CellPixel(picture, 0, 0), qRgb(255, 255, 255));

    const QImage histogram =
        PaintOcularDominanceHistogramPicture(OcularDominanceHistogram(values), "mean 0, sd 0", "test");
    EXPECT_EQ(histogram.size(), QSize(450, 350));
}

}  // namespace
