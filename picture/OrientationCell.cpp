/*
 * Paints one unit's cell through a Canvas: first the grey square, then the line over it, whose
 * colour is picked from the grey so that it stands out.
 */
#include "picture/OrientationCell.h"

#include <cmath>

#include "model/OrientationMap.h"

namespace korvel {

QRgb OrientationLineColour(int grey) { return grey <= 200 ? Colour::Yellow : Colour::Black; }

void PaintOrientationCell(Canvas& canvas, int cellSize, int margin, int row, int col, float angle)
{
    const int s = cellSize;
    const int grey = OrientationGrey(angle);
    canvas.SetBrushColour(Colour::Grey(grey));
    // Pen and brush share the grey, so the square shows no border of another colour.
    canvas.SetPenColour(Colour::Grey(grey));
    canvas.Rectangle((row - margin) * s, (col - margin) * s, (row - margin + 1) * s, (col - margin + 1) * s);

    canvas.SetPenColour(OrientationLineColour(grey));
    const double x0 = row - margin + 0.5;
    const double y0 = col - margin + 0.5;
    const double a = angle;
    const double dx = 0.3 * std::cos(a);
    const double dy = 0.3 * std::sin(a);
    // The sine is subtracted because screen y grows downwards.
    canvas.MoveTo(static_cast<int>(s * (x0 + dx)), static_cast<int>(s * (y0 - dy)));
    canvas.LineTo(static_cast<int>(s * (x0 - dx)), static_cast<int>(s * (y0 + dy)));
}

}  // namespace korvel
