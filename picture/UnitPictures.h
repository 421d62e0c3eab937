// The pictures of one unit that the unit inspector shows: signed weight grids, tuning
// curves and the receptive field's shape. Every grid is drawn with the map's axes: grid
// row i (a unit or retina row) along x, column j along y, cell (i, j) the square
// [i·cell, (i + 1)·cell) × [j·cell, (j + 1)·cell); a colour key runs below the cells.
#pragma once

#include <QImage>
#include <QString>
#include <array>
#include <cmath>
#include <vector>

#include "model/Constants.h"
#include "model/GratingMap.h"
#include "model/ReceptiveFieldShape.h"
#include "model/UnitTuning.h"

namespace korvel {

// The largest |value| of the grids (NaN cells left out); 0 when there is none.
double LargestMagnitude(const std::vector<const WeightGrid*>& grids);

inline constexpr int GridKeyGap = 6;
inline constexpr int GridKeyHeight = 10;
// A picture of the grid: each cell in DivergingColour(value, limit), NaN cells light grey
// (NoPartGrey), the rest white; below the cells, after GridKeyGap white rows, a key
// GridKeyHeight rows high whose column x shows DivergingColour(limit·(2(x + ½)/w − 1), limit)
// over the cells' width w.
inline constexpr QRgb NoPartGrey = 0xffd8d8d8u;
QImage PaintWeightGrid(const WeightGrid& grid, double limit, int cell);

// A lateral grid by the preferences of its source units, so that like-to-like wiring shows:
// cell (i, j) in OrientationHue of the grating preference of sheet unit (firstRow + i,
// firstCol + j) in `sheet` (MeasureSheetGratingMap, margin 0), value max(weight, 0) over
// the grid's largest weight (black where that is not above 0); an unresponsive source in
// FractionGrey of the same value; NaN cells NoPartGrey. The key below, as PaintWeightGrid's,
// shows the hues of 0° … 180° at full value.
QImage PaintWeightGridByPreference(const WeightGrid& grid, const GratingMap& sheet, int cell);

// A curve of the 24 test angles as bars: bar k spans x = k·barWidth … (k + 1)·barWidth − 1,
// rises from the bottom by round(height · value / largest) pixels (largest the largest
// value, none when it is not above 0) in OrientationHue(k·π/24); white above.
QImage PaintTuningBars(const std::array<double, TestAngleCount>& values, int barWidth, int height);

// The shape over the positive part of a left weight grid: the grid's positive values in
// grey (black at the largest, white at 0 and below), with the long axis drawn in red
// through the centre of mass, half-length cell·min(elongation, 4) along (cos axis,
// −sin axis) in (row, column), i.e. (x, y) on the picture.
QImage PaintShapeFigure(const WeightGrid& left, const ReceptiveFieldShape& shape, int cell);

}  // namespace korvel

namespace korvel {

// A side × side sheet of values in [0, 1] (row-major, row i along x) as cells of `cell`
// pixels in SequentialColour of the value (outside [0, 1] the scale's end colours).
QImage PaintSheet(const std::vector<float>& values, int side, int cell);

}  // namespace korvel
