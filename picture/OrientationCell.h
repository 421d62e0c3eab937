// How the orientation map shows one unit: a square cell whose grey encodes how far the
// unit's preferred angle lies from the x axis, with a short line at that angle.
#pragma once

#include "picture/Canvas.h"

namespace korvel {

// The colour of the line drawn over grey level `grey`: yellow up to 200, black above.
QRgb OrientationLineColour(int grey);

// Paints the cell of unit (row, col) for `angle` radians: the s × s square with its
// top-left corner at ((row − margin)·s, (col − margin)·s) in the angle's grey, then a line
// 0.6 cells long through the cell's centre at the angle (anticlockwise on the screen),
// end points computed in double precision. Leaves the pen in the line's colour and the
// brush in the grey.
void PaintOrientationCell(Canvas& canvas, int cellSize, int margin, int row, int col, float angle);

}  // namespace korvel
