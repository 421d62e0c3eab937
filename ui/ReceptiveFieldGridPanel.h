// The receptive-field grid: a docked panel with the left weight windows of every Nth unit
// within the map margin in one picture, on one shared scale (RunPictures.h).
#pragma once

#include <QDockWidget>
#include <QSpinBox>

#include "model/Korvelmodel.h"
#include "ui/PictureView.h"

namespace korvel {

class ReceptiveFieldGridPanel : public QDockWidget {
public:
    static constexpr int DefaultEvery = 6;

    // `changed` is called when the user picks another N.
    ReceptiveFieldGridPanel(QWidget* parent, std::function<void()> changed);

    // Paints the grid of `net` with the map margin `margin`, every Every() units.
    void ShowGrid(const KORVEL& net, int margin);

    QSpinBox* Every;  // N
    PictureView* Grid;
};

}  // namespace korvel
