/*
 * Collects one point of statistics per map measurement and plots them against the step. The
 * controller's events drive it: a measured map leads to Measured, which appends a point and
 * repaints, and a replaced network empties the lists. points_ and maps_ run in parallel, entry i
 * of both coming from the same measurement, so they must grow and be cleared together. Follow has
 * to be called before Toggle.
 */
#include "ui/DevelopmentPanel.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "model/LateralWiring.h"
#include "model/MapAnalysis.h"
#include "model/MapChange.h"

namespace korvel {

DevelopmentPanel::DevelopmentPanel(QWidget* parent) : QDockWidget(QStringLiteral("Development"), parent)
{
    setObjectName(QStringLiteral("Development"));
    auto* contents = new QWidget;
    auto* layout = new QVBoxLayout(contents);
    Plots = new PictureView(QStringLiteral("The statistics of each map measurement of this run, against the step"), contents);
    Plots->SetValueHandler([this](const QString& text) { Plots->setToolTip(text); });
    layout->addWidget(Plots);
    layout->addStretch();
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(contents);
    scroll->setWidgetResizable(true);
    setWidget(scroll);
}

void DevelopmentPanel::Follow(RunController& controller)
{
    controller_ = &controller;
    controller.Subscribe(RunController::Event::NetworkReplaced, [this] {
        points_.clear();
        maps_.clear();
        Repaint();
    });
    controller.Subscribe(RunController::Event::MapMeasured, [this] {
        // A hidden panel goes on recording once it has a point, so closing it leaves no gap in the
        // curves. With no points yet, a hidden panel skips the costly measurement.
        if (!isHidden() || !points_.empty())
            Measured();
    });
}

void DevelopmentPanel::Toggle()
{
    setVisible(isHidden());
    const Run& run = controller_->TheRun();
    // The current map's point, unless it is there or the map is still being measured.
    if (isVisible() && controller_->WeightsStill() && run.HasNetwork() && !controller_->MapAngles().empty() &&
        (points_.empty() || points_.back().step != run.Weights().StepCount))
        Measured();
    Repaint();
}

void DevelopmentPanel::Measured()
{
    Run& run = controller_->TheRun();
    const std::vector<float>& angles = controller_->MapAngles();
    const MapMetrics spot = run.Metrics(angles);
    const KORVEL& net = run.Weights();
    // The sheet's grating map once: the map's is its middle, the wiring reads all of it.
    const GratingMap sheet = MeasureSheetGratingMap(net);
    // Not const, because it is moved into maps_ below; the analysis has to read it before that.
    GratingMap map = InnerGratingMap(sheet, run.MapMargin());
    const GratingMapAnalysis gratings = AnalyseGratingMap(map);
    const LateralWiring wiring = LateralWiringByOrientation(net, sheet, run.MapMargin());
    DevelopmentPoint point;
    point.step = net.StepCount;
    point.spotSmoothnessDeg = spot.smoothnessDeg;
    point.gratingSmoothnessDeg = gratings.smoothnessDeg;
    point.meanSelectivity = gratings.meanSelectivity;
    point.spotDensity = run.SpotMapScale(angles, spot).pinwheelDensity;
    point.gratingDensity = gratings.pinwheelDensity;
    point.coreDifferenceDeg = wiring.core.meanDifference;
    point.ringDifferenceDeg = wiring.ring.meanDifference;
    points_.push_back(point);
    maps_.push_back(std::move(map));
    // The latest map has changed, so every earlier difference is out of date and is computed
    // again. The new map must already be in maps_, where it is also compared with itself.
    for (std::size_t i = 0; i < points_.size(); ++i)
        points_[i].changeToLatestDeg = OrientationMapChange(maps_[i], maps_.back()).meanDifferenceDeg;
    Repaint();
}

void DevelopmentPanel::Repaint()
{
    // Painting is skipped while hidden; Toggle repaints on opening, so points added meanwhile
    // appear then.
    if (isHidden())
        return;
    Plots->SetPicture(PaintDevelopmentPlots(points_, "this run"), [](QPoint) { return QString(); });
}

}  // namespace korvel
