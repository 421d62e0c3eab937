/*
 * Paints maps as coloured cells with a colour key below, and converts between units and pixels of
 * such a picture. The four views differ only in the two colour functions they pass to PaintCells,
 * which owns the layout. UnitAtMapPixel inverts that layout, so both must keep the same cell size,
 * width div side.
 */
#include "picture/MapViews.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "picture/ColourScales.h"

namespace korvel {

namespace {
// A white picture with each cell filled in `cellColour(i)`, i the cell's index in a
// row-major side × side map, and the key row by row from `keyColour(fraction along x,
// fraction down the key)`.
QImage PaintCells(int side, int width, int height, const std::function<QRgb(std::size_t)>& cellColour,
                  const std::function<QRgb(double along, double down)>& keyColour)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(0xffffffffu);
    // The side must be above 0. Columns need no bounds test because side·s never exceeds the
    // width; the height is independent of s, so rows are tested against it.
    const int s = width / side;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const QRgb colour = cellColour(static_cast<std::size_t>(i) * side + j);
            for (int x = i * s; x < (i + 1) * s; ++x)
                for (int y = j * s; y < (j + 1) * s && y < height; ++y)
                    picture.setPixel(x, y, colour);
        }
    const int top = MapKeyTop(side, s);
    const int keyWidth = side * s;
    // Across, the fraction is taken at pixel centres and so stays strictly between 0 and 1; down,
    // dividing by the height less one gives the bottom row exactly 1.
    for (int y = top; y < top + MapKeyHeight && y < height; ++y)
        for (int x = 0; x < keyWidth; ++x)
            picture.setPixel(x, y, keyColour((x + 0.5) / keyWidth, static_cast<double>(y - top) / (MapKeyHeight - 1)));
    return picture;
}
}  // namespace

int MapCellPixels(int side) { return side > 0 ? std::max(1, MapAreaPixels / side) : 1; }

QSize MapPictureSize(int side)
{
    if (side <= MapAreaPixels)
        return {MapAreaPixels, MapAreaPixels};
    // Cells are one pixel here: 400 units a side give a picture of 400 × 420, the 20 extra rows
    // being the gap and the key.
    return {side, MapKeyTop(side, 1) + MapKeyHeight};
}

std::optional<QPoint> UnitAtMapPixel(QPoint pixel, int margin, int cortexSize, int width)
{
    const int side = cortexSize - 2 * margin;
    if (side <= 0 || pixel.x() < 0 || pixel.y() < 0)
        return std::nullopt;
    const int s = width / side;
    // The pixels right of and below the last whole cell belong to no unit. With 384 pixels and 36
    // units, s is 10 and pixel 360 is already outside.
    if (s <= 0 || pixel.x() >= side * s || pixel.y() >= side * s)
        return std::nullopt;
    return QPoint(pixel.x() / s + margin, pixel.y() / s + margin);
}

double LargestSelectivity(const GratingMap& map)
{
    double largest = 0;
    for (const GratingResponse& unit : map.units)
        largest = std::max(largest, unit.selectivity);
    return largest;
}

QImage PaintSpotHueView(const std::vector<float>& angles, int margin, int cortexSize, int width, int height)
{
    const int side = cortexSize - 2 * margin;
    return PaintCells(
        side, width, height, [&](std::size_t i) { return OrientationHue(i < angles.size() ? angles[i] : 0.0); },
        [](double along, double) { return OrientationHue(std::numbers::pi * along); });
}

QImage PaintGratingHueView(const GratingMap& map, int width, int height)
{
    const double largest = LargestSelectivity(map);
    return PaintCells(
        map.side, width, height,
        [&](std::size_t i) {
            // The checked access throws if the map holds fewer than side² units.
            const GratingResponse& unit = map.units.at(i);
            return OrientationHue(unit.preference, largest > 0 ? unit.selectivity / largest : 0.0);
        },
        [](double along, double down) { return OrientationHue(std::numbers::pi * along, 1.0 - down); });
}

QImage PaintSelectivityView(const GratingMap& map, int width, int height)
{
    const double largest = LargestSelectivity(map);
    return PaintCells(
        map.side, width, height,
        [&](std::size_t i) { return SequentialColour(largest > 0 ? map.units.at(i).selectivity / largest : 0.0); },
        [](double along, double) { return SequentialColour(along); });
}

QImage PaintOcularDominanceView(const std::vector<double>& values, int margin, int cortexSize, int width, int height)
{
    // Missing values count as 0 and so come out white, the colour of balance.
    return PaintCells(
        cortexSize - 2 * margin, width, height,
        [&](std::size_t i) { return DivergingColour(i < values.size() ? values[i] : 0.0, 1.0); },
        [](double along, double) { return DivergingColour(2 * along - 1, 1.0); });
}

}  // namespace korvel
