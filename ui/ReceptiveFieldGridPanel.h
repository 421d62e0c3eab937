// The receptive-field grid: a docked panel with the left weight windows of every Nth unit
// within the map margin in one picture, on one shared scale (RunPictures.h).
#pragma once

#include <QDockWidget>
#include <QSpinBox>

#include "model/Korvelmodel.h"
#include "ui/PictureView.h"
#include "ui/RunController.h"

namespace korvel {

class ReceptiveFieldGridPanel : public QDockWidget {
public:
    static constexpr int DefaultEvery = 6;

    explicit ReceptiveFieldGridPanel(QWidget* parent);

    // Paints the grid of `net` with the map margin `margin`, every Every() units.
    void ShowGrid(const KORVEL& net, int margin);
    // Follows the network of `controller`: the grid is painted again from the current
    // weights after every map measurement, and after the next iteration once it was opened
    // or its N changed while the weights moved.
    void Follow(RunController& controller);
    // Opens the grid (painted from the current weights as soon as they hold still), or closes it.
    void Toggle();

    QSpinBox* Every;  // N
    PictureView* Grid;

private:
    // The grid was opened or its N changed: painted now, or once the weights hold still.
    void Asked();
    // Paints the grid from the current weights if the panel is open.
    void Refresh();

    RunController* controller_ = nullptr;
    bool stale_ = false;
};

}  // namespace korvel
