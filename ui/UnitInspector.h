// The unit inspector: a docked panel showing one unit of the current network, its left and
// right afferent weights, its lateral core and ring, its tuning to the test spots and to
// gratings at its preferred period and its receptive field's shape. Everything is read
// from the weights when Inspect is called (no pump, no retina of the network touched).
#pragma once

#include <QCheckBox>
#include <QDockWidget>
#include <QLabel>

#include "model/Korvelmodel.h"
#include "ui/PictureView.h"
#include "ui/RunController.h"

namespace korvel {

class UnitInspector : public QDockWidget {
public:
    // Pixels a weight cell takes in the weight pictures.
    static constexpr int CellPixels = 8;
    // Pixels a test angle's bar takes in the tuning curves, and their height.
    static constexpr int BarPixels = 8;
    static constexpr int CurveHeight = 80;

    explicit UnitInspector(QWidget* parent);

    // Shows unit (row, col) of `net` from its weights as they are now.
    void Inspect(const KORVEL& net, int row, int col);
    // Follows the network of `controller`: the unit is drawn again from the current weights
    // after every map measurement, and after the next iteration once it was asked for
    // while the weights moved.
    void Follow(RunController& controller);
    // Opens on unit (row, col) of the current network: drawn now where the weights hold
    // still, else at the next point where they do. Nothing without a network or off the sheet.
    void ShowUnit(int row, int col);
    // Opens on the unit shown last (the centre unit at first), or closes.
    void Toggle();
    int Row() const { return row_; }
    int Col() const { return col_; }

    QLabel* Title;   // which unit, at which step
    QLabel* Value;   // the value under the mouse
    // Whether the lateral weights are coloured by their source units' grating preference
    // (PaintWeightGridByPreference, the sheet's gratings measured at each drawing); off at
    // first, the signed heat maps.
    QCheckBox* ColourBySource;
    PictureView* LeftWeights;
    PictureView* RightWeights;
    PictureView* LateralCore;
    PictureView* LateralRing;
    PictureView* SpotCurve;
    PictureView* GratingCurve;
    PictureView* Shape;

private:
    // Draws the unit from the current weights if the panel is open.
    void Refresh();

    RunController* controller_ = nullptr;
    bool stale_ = false;  // asked for while the weights moved
    int row_ = -1;
    int col_ = -1;
};

}  // namespace korvel
