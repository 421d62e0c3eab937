/*
 * Paints a sampled grid of left afferent weights and names the unit under the mouse. Follow ties
 * the panel to a controller's events: a measured map repaints the grid, while opening it or
 * changing N goes through Asked, which paints at once if the weights hold still and otherwise
 * leaves stale_ set for the next finished iteration. Both ways end in Refresh, which hands the
 * run's weights to ShowGrid.
 */
#include "ui/ReceptiveFieldGridPanel.h"

#include <QFormLayout>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "picture/RunPictures.h"
#include "ui/HandlerGuard.h"

namespace korvel {

ReceptiveFieldGridPanel::ReceptiveFieldGridPanel(QWidget* parent)
    : QDockWidget(QStringLiteral("Receptive fields"), parent)
{
    setObjectName(QStringLiteral("ReceptiveFieldGrid"));
    auto* contents = new QWidget;
    auto* layout = new QVBoxLayout(contents);
    auto* form = new QFormLayout;
    Every = new QSpinBox(contents);
    Every->setRange(1, CortexSide);
    Every->setValue(DefaultEvery);
    Every->setToolTip(QStringLiteral("Shows every Nth unit's left afferent weights, rows and columns"));
    form->addRow(QStringLiteral("Every Nth unit"), Every);
    layout->addLayout(form);
    Grid = new PictureView(QStringLiteral("Left afferent weights on one scale (unit and retina rows along x)"), contents);
    Grid->SetValueHandler([this](const QString& text) { Grid->setToolTip(text); });
    layout->addWidget(Grid);
    layout->addStretch();
    connect(Every, &QSpinBox::valueChanged, this, [this] { RunGuarded([this] { Asked(); }); });
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(contents);
    scroll->setWidgetResizable(true);
    setWidget(scroll);
}

void ReceptiveFieldGridPanel::Follow(RunController& controller)
{
    controller_ = &controller;
    controller.Subscribe(RunController::Event::NetworkReplaced, [this] {
        // Every Nth unit of the network's sheet; the grid follows at the map's measurement.
        if (const KORVEL* net = controller_->TheRun().Fields()) {
            // Lowering the maximum can clamp the value, which would emit valueChanged and start a
            // repaint through Asked before the new network has a map.
            const QSignalBlocker quiet(Every);
            Every->setMaximum(net->CortexSize);
        }
    });
    controller.Subscribe(RunController::Event::MapMeasured, [this] { Refresh(); });
    controller.Subscribe(RunController::Event::IterationDone, [this] {
        if (stale_)
            Refresh();
    });
}

void ReceptiveFieldGridPanel::Toggle()
{
    setVisible(isHidden());
    Asked();
}

void ReceptiveFieldGridPanel::Asked()
{
    // Set before the test, so a request made while the weights move is kept for the IterationDone
    // listener.
    stale_ = true;
    if (controller_ && controller_->WeightsStill())
        Refresh();
}

void ReceptiveFieldGridPanel::Refresh()
{
    // Returning here leaves stale_ as it was, so a pending request survives until the panel can be
    // painted.
    if (!controller_ || !controller_->TheRun().HasNetwork() || isHidden())
        return;
    stale_ = false;
    const Run& run = controller_->TheRun();
    ShowGrid(run.Weights(), run.MapMargin());
}

void ReceptiveFieldGridPanel::ShowGrid(const KORVEL& net, int margin)
{
    const int every = Every->value();
    const std::vector<WeightWindow> windows = SampledReceptiveFields(net, margin, every);
    const std::string run = "step " + std::to_string(net.StepCount) + ", every " + std::to_string(every) + " units";
    // The last row and column inside the margin: with a CortexSize of 60 and a margin of 5 it is
    // 54.
    const int last = net.CortexSize - margin - 1;
    // The function captures margin, step and limit by value, so the hover text keeps matching the
    // painted picture even after the spin box or the network changes.
    Grid->SetPicture(PaintReceptiveFieldGrid(windows, margin, every, net.AffRadius, run, ReceptiveFieldsName(net)),
                     [margin, every, last](QPoint p) {
        const QPoint offset = p - MapOrigin;
        // Tested before dividing, because integer division rounds toward zero: an offset of -1
        // would otherwise count as tile 0.
        if (offset.x() < 0 || offset.y() < 0)
            return QString();
        // The division comes first and gives the tile index. With a margin of 5 and every 6th
        // unit, tile 2 along x is row 5 + 2 * 6 = 17.
        const int row = margin + offset.x() / ReceptiveFieldTilePitch * every;
        const int col = margin + offset.y() / ReceptiveFieldTilePitch * every;
        if (row > last || col > last)
            return QString();
        return QStringLiteral("unit (%1, %2)").arg(row).arg(col);
    });
}

}  // namespace korvel
