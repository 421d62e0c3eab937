// The map views of the View menu and the unit under the mouse in status panels 2 and 3.
#include <QElapsedTimer>
#include <cmath>
#include <numbers>

#include "picture/MapViews.h"
#include "ui/Korvelsim.h"
#include "model/OcularDominance.h"
#include "model/ReceptiveField.h"

using namespace korvel;

const GratingMeasurement* TForm1::Grating() const { return grating_ ? &*grating_ : nullptr; }

void TForm1::SetMapView(MapView view)
{
    mapView_ = view;
    RefreshMapView(!Computing());
}

void TForm1::RefreshMapView(bool weightsStill)
{
    const bool needsGratings = mapView_ == MapView::GratingColour || mapView_ == MapView::Selectivity;
    // Measured from the weights without a pump, never while a computation may write them.
    if (needsGratings && !grating_ && Model && weightsStill && !mapAngles_.empty())
        grating_ = run_.MeasureGrating();
    if (mapView_ == MapView::OcularDominance && !ocularDominance_ && Model && weightsStill && !mapAngles_.empty())
        ocularDominance_ = MeasureOcularDominance(run_.Weights(), MapMargin);
    const int width = Map->width();
    const int height = Map->height();
    if (mapView_ == MapView::SpotColour && !mapAngles_.empty())
        MapLayer->ShowView(PaintSpotHueView(mapAngles_, MapMargin, Model->CortexSize, width, height));
    else if (mapView_ == MapView::GratingColour && grating_)
        MapLayer->ShowView(PaintGratingHueView(grating_->map, width, height));
    else if (mapView_ == MapView::Selectivity && grating_)
        MapLayer->ShowView(PaintSelectivityView(grating_->map, width, height));
    else if (mapView_ == MapView::OcularDominance && ocularDominance_)
        MapLayer->ShowView(PaintOcularDominanceView(*ocularDominance_, MapMargin, Model->CortexSize, width, height));
    else
        MapLayer->HideView();
    for (QAction* action : viewActions_)
        action->setChecked(action->data().toInt() == static_cast<int>(mapView_));
}

void TForm1::ShowUnitUnderMouse(const ImageControl* picture, QPoint pixel)
{
    const std::optional<QPoint> unit =
        Model ? UnitAtMapPixel(pixel, MapMargin, Model->CortexSize, picture->width()) : std::nullopt;
    if (!unit) {
        ClearUnitUnderMouse();
        return;
    }
    const int row = unit->x();
    const int col = unit->y();
    const int side = Model->CortexSize - 2 * MapMargin;
    const std::size_t index = static_cast<std::size_t>(row - MapMargin) * side + (col - MapMargin);
    QString spot = QStringLiteral("Unit (%1, %2)").arg(row).arg(col);
    if (index < mapAngles_.size())
        spot += QStringLiteral(": spot %1°").arg(mapAngles_[index] * 180.0 / std::numbers::pi, 0, 'f', 1);
    sb->SetPanelText(2, spot);
    QString grating;
    if (grating_ && index < grating_->map.units.size()) {
        const GratingResponse& response = grating_->map.units[index];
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

void TForm1::InspectUnit(int row, int col)
{
    if (!Model || !IsUnitOfSheet(*Model, row, col))
        return;
    Inspector->Title->setText(QStringLiteral("Unit (%1, %2)").arg(row).arg(col));
    inspectedRow_ = row;
    inspectedCol_ = col;
    Inspector->show();
    inspectorStale_ = true;
    if (!Computing())
        RefreshInspector();
}

void TForm1::ToggleInspector(QObject*)
{
    if (Inspector->isVisible()) {
        Inspector->hide();
        return;
    }
    if (!Model)
        return;
    InspectUnit(inspectedRow_ >= 0 ? inspectedRow_ : Model->CortexSize / 2,
                inspectedCol_ >= 0 ? inspectedCol_ : Model->CortexSize / 2);
}

void TForm1::RefreshInspector()
{
    if (!Model || Inspector->isHidden() || inspectedRow_ < 0 || !IsUnitOfSheet(*Model, inspectedRow_, inspectedCol_))
        return;
    inspectorStale_ = false;
    Inspector->Inspect(run_.Weights(), inspectedRow_, inspectedCol_);
}

void TForm1::ToggleFieldGrid(QObject*)
{
    FieldGrid->setVisible(FieldGrid->isHidden());
    FieldGridAsked();
}

void TForm1::FieldGridAsked()
{
    fieldGridStale_ = true;
    if (!Computing())
        RefreshFieldGrid();
}

void TForm1::RefreshFieldGrid()
{
    if (!Model || FieldGrid->isHidden())
        return;
    fieldGridStale_ = false;
    FieldGrid->ShowGrid(run_.Weights(), MapMargin);
}
