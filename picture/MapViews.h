// The colour views of a map as the window shows them over its grey map: a picture of
// the map control's size with the window's axes (unit rows along x, columns along y, cell
// (row, col) at ((row − margin)·s, (col − margin)·s), s = width div side) and the view's
// colour key in the strip below the cells.
#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <optional>
#include <vector>

#include "model/GratingMap.h"

namespace korvel {

// The side of the map area in pixels: a map picture is MapAreaPixels square while its cells
// fit in it.
inline constexpr int MapAreaPixels = 384;
// Pixels a side of the cell of a map `side` units a side: MapAreaPixels div side, at least 1.
int MapCellPixels(int side);
// The size of the picture of a map `side` units a side: MapAreaPixels square while side·s
// fits (s = MapCellPixels(side)); otherwise side pixels wide and tall enough for the key too.
// Its width div side is s.
QSize MapPictureSize(int side);

// The unit (row, column) whose cell of a map picture `width` pixels wide holds `pixel`;
// none outside the cells.
std::optional<QPoint> UnitAtMapPixel(QPoint pixel, int margin, int cortexSize, int width);

// The key's strip: rows KeyTop(side, s) … + KeyHeight − 1, columns 0 … side·s − 1.
inline constexpr int MapKeyGap = 4;
inline constexpr int MapKeyHeight = 16;
inline int MapKeyTop(int side, int cellSize) { return side * cellSize + MapKeyGap; }

// The spot map (angles as a map measurement returns them) in OrientationHue at full
// value; key: the hue of angle π·(x + ½)/(side·s) in column x.
QImage PaintSpotHueView(const std::vector<float>& angles, int margin, int cortexSize, int width, int height);

// The grating map in OrientationHue of each unit's preference, value its selectivity over
// the map's largest (0 where all are 0); key: hue along x as above, value 1 in the key's
// top row falling linearly to 0 in its bottom row.
QImage PaintGratingHueView(const GratingMap& map, int width, int height);

// The grating map's selectivity over the map's largest in SequentialColour; key: the
// fraction (x + ½)/(side·s) in column x.
QImage PaintSelectivityView(const GratingMap& map, int width, int height);

// Ocular dominance of the map's units (MeasureOcularDominance, rows then columns) in
// DivergingColour(value, 1): the left eye's −1 blue, balance white, the right eye's +1 red;
// key: the value 2·(x + ½)/(side·s) − 1 in column x.
QImage PaintOcularDominanceView(const std::vector<double>& values, int margin, int cortexSize, int width, int height);

// The largest selectivity of the map; 0 for an empty map.
double LargestSelectivity(const GratingMap& map);

}  // namespace korvel
