// The development panel: a docked panel with the statistics of every map measurement of
// the current run as small line plots against the step (PaintDevelopmentPlots): both maps'
// smoothness and ρ, the grating map's mean selectivity and its change to the latest map,
// and the lateral wiring's mean orientation differences. A point is added at each map
// measurement once the panel has been opened for the run (measuring the sheet's gratings
// then costs time the hidden panel does not spend); a new network clears them.
#pragma once

#include <QDockWidget>
#include <vector>

#include "model/GratingMap.h"
#include "picture/RunPictures.h"
#include "ui/PictureView.h"
#include "ui/RunController.h"

namespace korvel {

class DevelopmentPanel : public QDockWidget {
public:
    explicit DevelopmentPanel(QWidget* parent);

    // Follows the run of `controller`: a point at each map measurement, none after a new network.
    void Follow(RunController& controller);
    // Opens the panel (with a point for the current map, once the weights hold still), or closes it.
    void Toggle();
    // The points plotted, in the order of the measurements.
    const std::vector<DevelopmentPoint>& Points() const { return points_; }

    PictureView* Plots;

private:
    // Adds the point of the map just measured, and sets every point's change to it.
    void Measured();
    void Repaint();

    RunController* controller_ = nullptr;
    std::vector<DevelopmentPoint> points_;
    std::vector<GratingMap> maps_;  // each point's grating map, for the stability
};

}  // namespace korvel
