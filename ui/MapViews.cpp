// The map views of the View menu, the unit under the mouse in status panels 2 and 3, and
// the View menu's panels.
#include <cmath>
#include <numbers>

#include "picture/MapViews.h"
#include "ui/Korvelsim.h"

using namespace korvel;

void TForm1::SetMapView(MapView view)
{
    mapView_ = view;
    RefreshMapView(!Computing());
}

void TForm1::RefreshMapView(bool weightsStill)
{
    const bool needsGratings = mapView_ == MapView::GratingColour || mapView_ == MapView::Selectivity;
    // Measured from the weights without a pump, never while a computation may write them.
    const GratingMeasurement* grating = controller_.Grating(needsGratings && weightsStill);
    const std::vector<double>* ocularDominance =
        controller_.OcularDominance(mapView_ == MapView::OcularDominance && weightsStill);
    const std::vector<float>& mapAngles = controller_.MapAngles();
    const int width = Map->Picture().width();
    const int height = Map->Picture().height();
    if (mapView_ == MapView::SpotColour && !mapAngles.empty())
        MapLayer->ShowView(PaintSpotHueView(mapAngles, MapMargin, Model->CortexSize, width, height));
    else if (mapView_ == MapView::GratingColour && grating)
        MapLayer->ShowView(PaintGratingHueView(grating->map, width, height));
    else if (mapView_ == MapView::Selectivity && grating)
        MapLayer->ShowView(PaintSelectivityView(grating->map, width, height));
    else if (mapView_ == MapView::OcularDominance && ocularDominance)
        MapLayer->ShowView(PaintOcularDominanceView(*ocularDominance, MapMargin, Model->CortexSize, width, height));
    else
        MapLayer->HideView();
    for (QAction* action : viewActions_)
        action->setChecked(action->data().toInt() == static_cast<int>(mapView_));
}

void TForm1::ShowUnitUnderMouse(const ImageControl* picture, QPoint pixel)
{
    const std::optional<QPoint> unit =
        Model ? UnitAtMapPixel(pixel, MapMargin, Model->CortexSize, picture->Picture().width()) : std::nullopt;
    if (!unit) {
        ClearUnitUnderMouse();
        return;
    }
    const int row = unit->x();
    const int col = unit->y();
    const int side = Model->CortexSize - 2 * MapMargin;
    const std::size_t index = static_cast<std::size_t>(row - MapMargin) * side + (col - MapMargin);
    QString spot = QStringLiteral("Unit (%1, %2)").arg(row).arg(col);
    const std::vector<float>& mapAngles = controller_.MapAngles();
    if (index < mapAngles.size())
        spot += QStringLiteral(": spot %1°").arg(mapAngles[index] * 180.0 / std::numbers::pi, 0, 'f', 1);
    sb->SetPanelText(2, spot);
    QString grating;
    const GratingMeasurement* measured = controller_.Grating();
    if (measured && index < measured->map.units.size()) {
        const GratingResponse& response = measured->map.units[index];
        grating = QStringLiteral("Grating %1°, selectivity %2")
                      .arg(response.preference * 180.0 / std::numbers::pi, 0, 'f', 1)
                      .arg(response.selectivity, 0, 'f', 3);
    }
    sb->SetPanelText(3, grating);
}

void TForm1::ClearUnitUnderMouse()
{
    sb->SetPanelText(2, QString());
    sb->SetPanelText(3, QString());
}

void TForm1::InspectUnit(int row, int col) { Inspector->ShowUnit(row, col); }

void TForm1::ToggleInspector(QObject*) { Inspector->Toggle(); }

void TForm1::ToggleFieldGrid(QObject*) { FieldGrid->Toggle(); }

void TForm1::ToggleDevelopment(QObject*) { Development->Toggle(); }
