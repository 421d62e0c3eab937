// The sheet's activity: a docked panel with the two retinas and the settled Activity, from
// a copy taken after a training iteration or from a test pattern, and the form that
// shows a test pattern.
#pragma once

#include <QComboBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <functional>

#include "model/TestPattern.h"
#include "ui/PictureView.h"
#include "ui/RunController.h"

namespace korvel {

class ActivityPanel : public QDockWidget {
public:
    static constexpr int RetinaCellPixels = 6;
    static constexpr int SheetCellPixels = 3;

    // `show` is called with the pattern the form describes when "Show pattern" is pressed.
    ActivityPanel(QWidget* parent, std::function<void(const TestPattern&)> show);

    // Paints the sheets (row-major copies) with `source` saying where they come from.
    void ShowSheets(const PatternResponse& sheets, const QString& source);
    // The pattern the form describes (angles and phase entered in degrees).
    TestPattern Pattern() const;
    // Follows the network of `controller`: while open, the sheets are copied after a training
    // iteration at most four times a second.
    void Follow(RunController& controller);
    // Opens (showing the sheets as they are now, where they hold still) or closes the panel.
    void Toggle();

    QLabel* Source;
    PictureView* LeftRetina;
    PictureView* RightRetina;
    PictureView* Activity;
    QComboBox* Kind;  // "Spot" or "Grating"
    QSpinBox* Row;
    QSpinBox* Col;
    QDoubleSpinBox* Angle;   // degrees
    QDoubleSpinBox* Period;  // retina cells
    QDoubleSpinBox* Phase;   // degrees
    QPushButton* ShowPattern;

private:
    // After an iteration: copies the sheets if the panel is open and the last copy is old enough.
    void CopyAfterIteration();

    RunController* controller_ = nullptr;
    QElapsedTimer clock_;  // since the last copy
};

}  // namespace korvel
