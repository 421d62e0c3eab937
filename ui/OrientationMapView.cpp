// The orientation map: measured by the model unit by unit, painted into Map as it grows.
#include <exception>

#include "ui/Korvelsim.h"
#include "picture/MapViews.h"
#include "picture/OrientationCell.h"

using namespace korvel;

namespace {
// Thrown between two units to abandon a measurement.
struct MeasurementAbandoned : std::exception {};
}  // namespace

void TForm1::TestSelectivity(int n)
{
    if (!Model)
        return;
    Computation computation(*this);
    const int s = MapCellPixels(n - 2 * MapMargin);
    Canvas& canvas = Map->GetCanvas();
    canvas.SetBrushStyle(Canvas::BrushStyle::Solid);
    canvas.SetBrushColour(Colour::White);
    canvas.Rectangle(-1, -1, Map->Picture().width() + 1, Map->Picture().height() + 1);
    plainMap_ = QImage();
    MapLayer->ClearOutlines();
    try {
        // The map view, the panels and the log check follow the controller's events.
        controller_.MeasureMap([&](int row, int col, float angle) {
            PaintOrientationCell(canvas, s, MapMargin, row, col, angle);
            if (closeRequested_)
                throw MeasurementAbandoned();
        });
    } catch (const MeasurementAbandoned&) {
        return;
    }
}

void TForm1::ClearOverlay(QObject*)
{
    if (Computing() || plainMap_.isNull())
        return;
    Map->GetCanvas().Draw(0, 0, plainMap_);
    MapLayer->ClearOutlines();
}
