/*
 * Draws one unit's weights, tuning and receptive-field shape into a dock of hoverable pictures.
 * User requests and controller events meet in Refresh, which checks that there is something to
 * draw and passes the current weights to Inspect, where the measuring and painting happen. The
 * remembered row and column survive hiding, and a stale flag carries a request made while the
 * weights moved over to the next finished iteration. Follow has to run before ShowUnit or Toggle,
 * since both use the controller without a null check.
 */
#include "ui/UnitInspector.h"

#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "model/ReceptiveField.h"
#include "model/ReceptiveFieldShape.h"
#include "model/UnitTuning.h"
#include "picture/UnitPictures.h"
#include "ui/HandlerGuard.h"

namespace korvel {

namespace {
// What hovering a weight grid's cell says: the sheet's row and column and the weight.
PictureView::ValueAt GridValues(const WeightGrid& grid, const char* what)
{
    // The grid is captured by value, so hovering keeps answering from the weights that were drawn,
    // even after training moves on. Only the pointer `what` is kept, so it must outlive the
    // handler; the callers pass string literals.
    return [grid, what](QPoint p) -> QString {
        // x gives the row and y the column, as rows run along x: with 8-pixel cells, point (17, 8)
        // is cell i = 2, j = 1.
        const int i = p.x() / UnitInspector::CellPixels;
        const int j = p.y() / UnitInspector::CellPixels;
        // A point past the last cell yields an empty text.
        if (i >= grid.rows || j >= grid.cols)
            return {};
        const double v = grid.At(i, j);
        // firstRow and firstCol turn indices within the grid into coordinates on the sheet.
        const QString place = QStringLiteral("%1 (%2, %3)").arg(QString::fromUtf8(what)).arg(grid.firstRow + i).arg(grid.firstCol + j);
        return std::isnan(v) ? place + QStringLiteral(": not in this part") : place + QStringLiteral(": %1").arg(v, 0, 'g', 6);
    };
}

PictureView::ValueAt CurveValues(const std::array<double, TestAngleCount>& values)
{
    // Only x matters, so the whole column above and below a bar reads the same: x = 25 gives k =
    // 3, which is 22.5°.
    return [values](QPoint p) -> QString {
        const int k = p.x() / UnitInspector::BarPixels;
        if (k >= TestAngleCount)
            return {};
        return QStringLiteral("%1°: %2").arg(k * 7.5, 0, 'f', 1).arg(values[static_cast<std::size_t>(k)], 0, 'g', 6);
    };
}
}  // namespace

UnitInspector::UnitInspector(QWidget* parent) : QDockWidget(QStringLiteral("Unit inspector"), parent)
{
    // Qt's saveState and restoreState recognise a dock by its object name, so it should stay
    // unchanged and unique in the window.
    setObjectName(QStringLiteral("UnitInspector"));
    auto* contents = new QWidget;
    auto* layout = new QVBoxLayout(contents);
    Title = new QLabel(contents);
    Value = new QLabel(contents);
    Value->setTextFormat(Qt::PlainText);
    layout->addWidget(Title);
    layout->addWidget(Value);
    // Value must exist before a hover can reach these handlers. They capture only `this`, not the
    // constructor's locals, because they outlive it.
    auto add = [&](const char* caption) {
        auto* view = new PictureView(QString::fromUtf8(caption), contents);
        view->SetValueHandler([this](const QString& text) { Value->setText(text); });
        layout->addWidget(view);
        return view;
    };
    LeftWeights = add("Left afferent weights (retina rows along x)");
    RightWeights = add("Right afferent weights");
    ColourBySource = new QCheckBox(QStringLiteral("Colour lateral weights by their sources' preference"), contents);
    ColourBySource->setToolTip(QStringLiteral("Hue: the source unit's grating preference; brightness: the weight over the largest"));
    layout->addWidget(ColourBySource);
    connect(ColourBySource, &QCheckBox::toggled, this, [this] {
        RunGuarded([this] {
            // Marked before the check, so that a toggle during training is picked up by the next
            // IterationDone.
            stale_ = true;
            if (controller_ && controller_->WeightsStill())
                Refresh();
        });
    });
    LateralCore = add("Lateral excitatory core (unit rows along x)");
    LateralRing = add("Lateral inhibitory ring");
    SpotCurve = add("Responses to the 24 test spots, 0° … 172.5°");
    GratingCurve = add("Grating amplitudes at the preferred period");
    Shape = add("Receptive-field shape: positive left weights, long axis");
    layout->addStretch();
    auto* scroll = new QScrollArea(this);
    // The scroll area takes ownership of `contents`, which was created without a parent.
    scroll->setWidget(contents);
    scroll->setWidgetResizable(true);
    setWidget(scroll);
    // Wide enough for the lateral window's picture beside the block.
    setMinimumWidth(320);
}

void UnitInspector::Follow(RunController& controller)
{
    // The panel keeps a bare pointer and the handlers capture `this`, so panel and controller must
    // both be alive whenever an event is delivered.
    controller_ = &controller;
    controller.Subscribe(RunController::Event::MapMeasured, [this] { Refresh(); });
    // Without the stale check, every iteration would repeat all of Inspect's measurements.
    controller.Subscribe(RunController::Event::IterationDone, [this] {
        if (stale_)
            Refresh();
    });
}

void UnitInspector::ShowUnit(int row, int col)
{
    const Run& run = controller_->TheRun();
    // Rejected before anything changes, so a bad request leaves the unit shown last in place.
    if (!run.HasNetwork() || !IsUnitOfSheet(*run.Fields(), row, col))
        return;
    Title->setText(QStringLiteral("Unit (%1, %2)").arg(row).arg(col));
    row_ = row;
    col_ = col;
    // Has to precede Refresh, which does nothing while the panel is hidden.
    show();
    stale_ = true;
    if (controller_->WeightsStill())
        Refresh();
}

void UnitInspector::Toggle()
{
    if (isVisible()) {
        hide();
        return;
    }
    const Run& run = controller_->TheRun();
    if (!run.HasNetwork())
        return;
    // A row or column of -1 means no unit has been chosen yet; a sheet of 101 units then opens on
    // 50.
    const int centre = run.Fields()->CortexSize / 2;
    ShowUnit(row_ >= 0 ? row_ : centre, col_ >= 0 ? col_ : centre);
}

void UnitInspector::Refresh()
{
    const Run& run = controller_->TheRun();
    // The unit is checked again because the network may have been replaced by one of another size
    // since it was chosen. Returning here leaves stale_ set, so the request stays pending.
    if (isHidden() || row_ < 0 || !run.HasNetwork() || !IsUnitOfSheet(*run.Fields(), row_, col_))
        return;
    stale_ = false;
    Inspect(run.Weights(), row_, col_);
}

void UnitInspector::Inspect(const KORVEL& net, int row, int col)
{
    // Remembered here too, so that after a direct call later refreshes stay with this unit.
    row_ = row;
    col_ = col;
    Title->setText(QStringLiteral("Unit (%1, %2) at step %3").arg(row).arg(col).arg(net.StepCount));
    const WeightGrid left = AfferentGrid(net, row, col, true);
    const WeightGrid right = AfferentGrid(net, row, col, false);
    // Both eyes on one scale, so that their strengths compare.
    const double afferentLimit = LargestMagnitude({&left, &right});
    LeftWeights->SetPicture(PaintWeightGrid(left, afferentLimit, CellPixels), GridValues(left, "retina"));
    RightWeights->SetPicture(PaintWeightGrid(right, afferentLimit, CellPixels), GridValues(right, "retina"));
    // The right view's caption carries no key of its own, as this limit holds for both eyes.
    LeftWeights->SetCaption(QStringLiteral("Left afferent weights (retina rows along x), key ±%1").arg(afferentLimit, 0, 'g', 4));
    const WeightGrid core = LateralGrid(net, row, col, true);
    const WeightGrid ring = LateralGrid(net, row, col, false);
    const double coreLimit = LargestMagnitude({&core});
    const double ringLimit = LargestMagnitude({&ring});
    // Both branches set pictures and captions alike, since the views persist and would otherwise
    // keep the other mode's text. Hovering reports the weight in either mode. The coloured mode
    // measures the whole sheet's gratings at each drawing, so it does more work per refresh.
    if (ColourBySource->isChecked()) {
        const GratingMap sheet = MeasureSheetGratingMap(net);
        LateralCore->SetPicture(PaintWeightGridByPreference(core, sheet, CellPixels), GridValues(core, "unit"));
        LateralCore->SetCaption(QStringLiteral("Lateral excitatory core: hue the source's preference (key 0° … 180°), brightness the weight"));
        LateralRing->SetPicture(PaintWeightGridByPreference(ring, sheet, CellPixels), GridValues(ring, "unit"));
        LateralRing->SetCaption(QStringLiteral("Lateral inhibitory ring by the source's preference"));
    } else {
        LateralCore->SetPicture(PaintWeightGrid(core, coreLimit, CellPixels), GridValues(core, "unit"));
        LateralCore->SetCaption(QStringLiteral("Lateral excitatory core (unit rows along x), key ±%1").arg(coreLimit, 0, 'g', 4));
        LateralRing->SetPicture(PaintWeightGrid(ring, ringLimit, CellPixels), GridValues(ring, "unit"));
        LateralRing->SetCaption(QStringLiteral("Lateral inhibitory ring, key ±%1").arg(ringLimit, 0, 'g', 4));
    }

    const std::array<double, TestAngleCount> spots = SpotTuning(net, row, col);
    // The painter and the hover handler must use the same BarPixels, or the angles read would not
    // match the bars.
    SpotCurve->SetPicture(PaintTuningBars(spots, BarPixels, CurveHeight), CurveValues(spots));
    const GratingTuning gratings = GratingTuningOf(net, row, col);
    GratingCurve->SetPicture(PaintTuningBars(gratings.amplitudes, BarPixels, CurveHeight), CurveValues(gratings.amplitudes));
    GratingCurve->SetCaption(QStringLiteral("Grating amplitudes at the preferred period, %1 retina cells").arg(gratings.period));

    const ReceptiveFieldShape shape = MeasureReceptiveFieldShape(net, row, col);
    // Hovering reads the left weights, so the figure has to keep the cell layout of that grid.
    Shape->SetPicture(PaintShapeFigure(left, shape, CellPixels), GridValues(left, "retina"));
    // The axis is in radians and shown in degrees: π/4 appears as 45.0°.
    Shape->SetCaption(QStringLiteral("Receptive field: centre (%1, %2), axis %3°, elongation %4")
                          .arg(shape.centreRow, 0, 'f', 2)
                          .arg(shape.centreCol, 0, 'f', 2)
                          .arg(shape.axis * 180 / std::numbers::pi, 0, 'f', 1)
                          .arg(shape.elongation, 0, 'f', 2));
}

}  // namespace korvel
