// The sheet's activity: a docked panel with the two retinas and the settled Activity, from
// a copy taken after a training iteration or from a test pattern, and the form that
// shows a test pattern (a spot, a grating or a patch of a picture file).
#pragma once

#include <QComboBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <functional>
#include <memory>
#include <string>

#include "model/TestPattern.h"
#include "ui/PictureView.h"
#include "ui/RunController.h"

namespace korvel {

class ActivityPanel : public QDockWidget {
public:
    // The cell sizes at the default sheets; a sheet of another side gets cells that keep its
    // picture about as wide (CellPixelsFor), at least 1 pixel.
    static constexpr int RetinaCellPixels = 6;
    static constexpr int SheetCellPixels = 3;
    static int RetinaCellPixelsFor(int side);
    static int SheetCellPixelsFor(int side);

    // The index of each pattern in the Kind box.
    enum PatternIndex { SpotIndex = 0, GratingIndex = 1, PictureIndex = 2 };

    // `show` is called with the pattern the form describes when "Show pattern" is pressed;
    // `say` with a line for the window's message line (a picture that cannot be read).
    ActivityPanel(QWidget* parent, std::function<void(const TestPattern&)> show, std::function<void(const QString&)> say);

    // Paints the sheets (row-major copies) with `source` saying where they come from; the
    // right retina's caption says what `rightEye` puts on it.
    void ShowSheets(const PatternResponse& sheets, const QString& source, RightEyeInput rightEye);
    // The pattern the form describes (angles and phase entered in degrees).
    TestPattern Pattern() const;
    // Follows the network of `controller`: the spot and patch ranges follow its retina, and while open, the sheets are copied after a training
    // iteration at most four times a second.
    void Follow(RunController& controller);
    // Opens (showing the sheets as they are now, where they hold still) or closes the panel.
    void Toggle();

    QLabel* Source;
    PictureView* LeftRetina;
    PictureView* RightRetina;
    PictureView* Activity;
    QComboBox* Kind;  // "Spot", "Grating" or "Picture patch" (PatternIndex)
    QSpinBox* Row;
    QSpinBox* Col;
    QDoubleSpinBox* Angle;   // degrees
    QDoubleSpinBox* Period;  // retina cells
    QDoubleSpinBox* Phase;   // degrees
    QPushButton* ChoosePicture;  // asks for a picture file (the file chooser) and reads it
    QLabel* PictureName;         // the picture read, with its size
    QSpinBox* PatchRow;          // the patch's top row and left column in the picture
    QSpinBox* PatchCol;
    QPushButton* ShowPattern;

    // Reads the picture at `path` for picture patches, bounding the patch's row and column
    // by its size, and picks "Picture patch". A picture that cannot be read is reported
    // through `say`; the form is then left as it was.
    void ReadPicture(const std::string& path);

private:
    // After an iteration: copies the sheets if the panel is open and the last copy is old enough.
    void CopyAfterIteration();

    void ChoosePictureFile();
    // The spot's row and column within a retina of `side`, the centre where they were at the
    // centre, and the patch within the picture.
    void FollowRetinaSize(int side);
    void BoundPatch();

    std::function<void(const QString&)> say_;
    std::shared_ptr<const GreyImage> picture_;  // null until a picture is read
    RunController* controller_ = nullptr;
    QElapsedTimer clock_;  // since the last copy
    int retinaSize_;       // of the current network
};

}  // namespace korvel
