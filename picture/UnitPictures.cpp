/*
 * Paints small pictures of single units pixel by pixel: weight grids, tuning bars, a receptive
 * field with its axis, and a whole sheet. In the grid pictures rows run along x and columns along
 * y, and a value fills a square of cell × cell pixels. A NaN in a weight grid marks a place
 * without a value and never counts towards a maximum. LargestMagnitude gives a limit that can be
 * passed to several PaintWeightGrid calls, so that their colours compare.
 */
#include "picture/UnitPictures.h"

#include <QPainter>
#include <algorithm>
#include <numbers>

#include "picture/ColourScales.h"

namespace korvel {

// The result is 0 when there are no grids or they hold nothing but zeros and NaN.
double LargestMagnitude(const std::vector<const WeightGrid*>& grids)
{
    double largest = 0;
    for (const WeightGrid* grid : grids)
        for (const double v : grid->values)
            if (!std::isnan(v))
                largest = std::max(largest, std::abs(v));
    return largest;
}

QImage PaintWeightGrid(const WeightGrid& grid, double limit, int cell)
{
    // Rows give the width because they run along x: 5 rows and 7 columns at 10 pixels make 50 ×
    // 70, with the colour key below after GridKeyGap.
    const int width = grid.rows * cell;
    const int top = grid.cols * cell + GridKeyGap;
    QImage picture(width, top + GridKeyHeight, QImage::Format_RGB32);
    // A new QImage is uninitialised, and the gap above the key is painted by nothing else.
    picture.fill(0xffffffffu);
    for (int i = 0; i < grid.rows; ++i)
        for (int j = 0; j < grid.cols; ++j) {
            const double v = grid.At(i, j);
            const QRgb colour = std::isnan(v) ? NoPartGrey : DivergingColour(v, limit);
            for (int x = i * cell; x < (i + 1) * cell; ++x)
                for (int y = j * cell; y < (j + 1) * cell; ++y)
                    picture.setPixel(x, y, colour);
        }
    for (int x = 0; x < width; ++x) {
        // The key runs from −limit at the left to +limit at the right, sampled at pixel centres:
        // with a width of 100, x = 0 gives −0.99·limit and x = 99 gives +0.99·limit.
        const QRgb colour = DivergingColour(limit * (2.0 * (x + 0.5) / width - 1.0), limit);
        for (int y = top; y < top + GridKeyHeight; ++y)
            picture.setPixel(x, y, colour);
    }
    return picture;
}

// Hue shows the preference of the unit at the other end of the weight, brightness the weight over
// the grid's own largest. Two grids painted this way therefore do not share a scale.
QImage PaintWeightGridByPreference(const WeightGrid& grid, const GratingMap& sheet, int cell)
{
    double largest = 0;
    for (const double v : grid.values)
        if (!std::isnan(v))
            largest = std::max(largest, v);
    const int width = grid.rows * cell;
    const int top = grid.cols * cell + GridKeyGap;
    QImage picture(width, top + GridKeyHeight, QImage::Format_RGB32);
    picture.fill(0xffffffffu);
    for (int i = 0; i < grid.rows; ++i)
        for (int j = 0; j < grid.cols; ++j) {
            const double v = grid.At(i, j);
            // The grid's indices start at its window's corner, so firstRow and firstCol shift them
            // to the sheet's units.
            const GratingResponse& source = sheet.At(grid.firstRow + i, grid.firstCol + j);
            // Negative weights count as 0, and a grid without positive weight gets 0 throughout
            // instead of a division by zero. For a NaN weight this value is not used, since the
            // colour choice tests for NaN first.
            const double value = largest > 0 ? std::max(v, 0.0) / largest : 0.0;
            const QRgb colour = std::isnan(v)          ? NoPartGrey
                                : source.responsive ? OrientationHue(source.preference, value)
                                                    : FractionGrey(value);
            for (int x = i * cell; x < (i + 1) * cell; ++x)
                for (int y = j * cell; y < (j + 1) * cell; ++y)
                    picture.setPixel(x, y, colour);
        }
    for (int x = 0; x < width; ++x) {
        // The key spans half a turn, the period of an orientation: at a width of 180 the first
        // pixel is 0.5° and the last 179.5°.
        const QRgb colour = OrientationHue(std::numbers::pi * (x + 0.5) / width);
        for (int y = top; y < top + GridKeyHeight; ++y)
            picture.setPixel(x, y, colour);
    }
    return picture;
}

QImage PaintTuningBars(const std::array<double, TestAngleCount>& values, int barWidth, int height)
{
    QImage picture(TestAngleCount * barWidth, height, QImage::Format_RGB32);
    picture.fill(0xffffffffu);
    const double largest = *std::max_element(values.begin(), values.end());
    // Written as a negation so that a NaN maximum also leaves the picture blank.
    if (!(largest > 0))
        return picture;
    for (int k = 0; k < TestAngleCount; ++k) {
        // Bars scale to the largest value: at height 60, a value of 1 against a largest of 4 gives
        // 15 pixels. The clamp below turns negative values into empty bars.
        const int bar = static_cast<int>(std::lround(height * values[static_cast<std::size_t>(k)] / largest));
        const QRgb colour = OrientationHue(k * std::numbers::pi / 24);
        for (int x = k * barWidth; x < (k + 1) * barWidth; ++x)
            for (int y = height - std::clamp(bar, 0, height); y < height; ++y)
                picture.setPixel(x, y, colour);
    }
    return picture;
}

QImage PaintShapeFigure(const WeightGrid& left, const ReceptiveFieldShape& shape, int cell)
{
    // Works on a copy in which NaN and negative weights become 0, so they look the same as no
    // weight.
    WeightGrid positive = left;
    double largest = 0;
    for (double& v : positive.values) {
        v = std::isnan(v) ? 0.0 : std::max(v, 0.0);
        largest = std::max(largest, v);
    }
    QImage picture(left.rows * cell, left.cols * cell, QImage::Format_RGB32);
    picture.fill(0xffffffffu);
    for (int i = 0; i < left.rows; ++i)
        for (int j = 0; j < left.cols; ++j) {
            const double f = largest > 0 ? positive.At(i, j) / largest : 0.0;
            const QRgb colour = FractionGrey(1.0 - f);
            for (int x = i * cell; x < (i + 1) * cell; ++x)
                for (int y = j * cell; y < (j + 1) * cell; ++y)
                    picture.setPixel(x, y, colour);
        }
    // A NaN centre means there is no position to mark, so the field is returned without axis or
    // dot.
    if (std::isnan(shape.centreRow))
        return picture;
    // The centre of cell (i, j) lies at ((i + ½)·cell, (j + ½)·cell).
    const double cx = (shape.centreRow - left.firstRow + 0.5) * cell;
    // For example, centre 12 in a window starting at 10 with 8-pixel cells lies at (2 + ½)·8 = 20.
    const double cy = (shape.centreCol - left.firstCol + 0.5) * cell;
    const double half = cell * std::min(shape.elongation, 4.0);
    const double dx = std::cos(shape.axis) * half;
    // Image y grows downwards, so the sine is negated to make angles turn anticlockwise on the
    // picture.
    const double dy = -std::sin(shape.axis) * half;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(Qt::red), 2));
    painter.drawLine(QPointF(cx - dx, cy - dy), QPointF(cx + dx, cy + dy));
    painter.setBrush(QColor(Qt::red));
    painter.drawEllipse(QPointF(cx, cy), 2.5, 2.5);
    return picture;
}

}  // namespace korvel

namespace korvel {

// Values are row-major and go to SequentialColour unscaled, so the caller does any normalising.
// Fewer than side × side values make at() throw std::out_of_range.
QImage PaintSheet(const std::vector<float>& values, int side, int cell)
{
    QImage picture(side * cell, side * cell, QImage::Format_RGB32);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const QRgb colour = SequentialColour(values.at(static_cast<std::size_t>(i) * side + j));
            for (int x = i * cell; x < (i + 1) * cell; ++x)
                for (int y = j * cell; y < (j + 1) * cell; ++y)
                    picture.setPixel(x, y, colour);
        }
    return picture;
}

}  // namespace korvel
