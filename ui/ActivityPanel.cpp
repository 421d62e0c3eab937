/*
 * Turns the form's entries into a test pattern, and paints the two retinas and the activity as
 * pictures whose values can be looked up by point. A press of the button passes the form's pattern
 * to the `show` callback. ShowSheets paints whatever sheets it is handed; Toggle and
 * CopyAfterIteration hand it copies taken from the followed network. The ranges of the position
 * fields depend on retinaSize_ and picture_, so a change of either runs BoundPatch again. Follow
 * has to be called before Toggle, which reads controller_.
 */
#include "ui/ActivityPanel.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <numbers>

#include "model/Constants.h"
#include "picture/UnitPictures.h"
#include "ui/FileChooser.h"
#include "ui/HandlerGuard.h"

namespace korvel {

namespace {
// The side of a square sheet of `cells` values.
int SideOf(std::size_t cells)
{
    // Counts up to the largest side whose square fits: 9 values give 3, 10 still give 3, and an
    // empty sheet gives 0. The cast makes the product a size_t, so it is not limited to the range
    // of int.
    int side = 0;
    while (static_cast<std::size_t>(side + 1) * (side + 1) <= cells)
        ++side;
    return side;
}

// Builds the lookup from a point in a painted sheet to the text for its cell. The row runs along
// x: with cells of 6 pixels, the point (13, 5) is row 2, column 0, read at index 2 * side. `cell`
// must not be 0.
PictureView::ValueAt SheetValues(const std::vector<float>& values, int side, int cell, const char* what)
{
    // The values are captured by copy, so the lookup stays valid after the caller's sheets are
    // gone. `what` is captured as a bare pointer and has to outlive the lookup, as a string
    // literal does.
    return [values, side, cell, what](QPoint p) -> QString {
        const int i = p.x() / cell, j = p.y() / cell;
        if (i >= side || j >= side)
            return {};
        return QStringLiteral("%1 (%2, %3): %4").arg(QString::fromUtf8(what)).arg(i).arg(j).arg(
            values[static_cast<std::size_t>(i) * side + j], 0, 'g', 6);
    };
}

QDoubleSpinBox* NumberField(double low, double high, double value, int decimals, QWidget* parent)
{
    auto* field = new QDoubleSpinBox(parent);
    field->setRange(low, high);
    field->setDecimals(decimals);
    field->setValue(value);
    return field;
}

FileRequest PictureFileRequest()
{
    return {FileUse::Open, "Picture for a test pattern", "Pictures (*.png *.jpg *.jpeg *.pgm *.ppm)", ""};
}

// What the right retina shows: the OFF channel of the left eye's input, or the right eye's.
QString RightRetinaCaption(RightEyeInput rightEye)
{
    return rightEye == RightEyeInput::Off ? QStringLiteral("Right retina: OFF channel")
                                          : QStringLiteral("Right retina: right eye");
}
}  // namespace

ActivityPanel::ActivityPanel(QWidget* parent, std::function<void(const TestPattern&)> show,
                             std::function<void(const QString&)> say)
    : QDockWidget(QStringLiteral("Activity and test patterns"), parent), say_(std::move(say))
{
    // QMainWindow tells docks apart by object name when it saves and restores their layout, so the
    // name should stay unique and unchanged.
    setObjectName(QStringLiteral("ActivityPanel"));
    auto* contents = new QWidget;
    auto* layout = new QVBoxLayout(contents);
    auto* form = new QFormLayout;
    Kind = new QComboBox(contents);
    Kind->addItems({QStringLiteral("Spot"), QStringLiteral("Grating"), QStringLiteral("Picture patch")});
    Row = new QSpinBox(contents);
    // Must match the ranges set below: FollowRetinaSize returns early when a network's side equals
    // this value.
    retinaSize_ = RetinaSide;
    Row->setRange(0, RetinaSide - 1);
    Row->setValue(RetinaSide / 2);
    Col = new QSpinBox(contents);
    Col->setRange(0, RetinaSide - 1);
    Col->setValue(RetinaSide / 2);
    Angle = NumberField(0, 180, 0, 1, contents);
    Period = NumberField(2, 48, 6, 2, contents);
    Phase = NumberField(0, 360, 0, 1, contents);
    form->addRow(QStringLiteral("Pattern"), Kind);
    form->addRow(QStringLiteral("Spot centre row"), Row);
    form->addRow(QStringLiteral("Spot centre column"), Col);
    form->addRow(QStringLiteral("Angle (degrees)"), Angle);
    form->addRow(QStringLiteral("Grating period (retina cells)"), Period);
    form->addRow(QStringLiteral("Grating phase (degrees)"), Phase);
    ChoosePicture = new QPushButton(QStringLiteral("Choose…"), contents);
    PictureName = new QLabel(QStringLiteral("none"), contents);
    auto* pictureRow = new QHBoxLayout;
    pictureRow->addWidget(ChoosePicture);
    pictureRow->addWidget(PictureName, 1);
    // Without a picture the patch has nowhere to lie.
    PatchRow = new QSpinBox(contents);
    PatchRow->setRange(0, 0);
    PatchCol = new QSpinBox(contents);
    PatchCol->setRange(0, 0);
    form->addRow(QStringLiteral("Picture"), pictureRow);
    form->addRow(QStringLiteral("Patch top row (pixels)"), PatchRow);
    form->addRow(QStringLiteral("Patch left column (pixels)"), PatchCol);
    connect(ChoosePicture, &QPushButton::clicked, this, [this] { RunGuarded([this] { ChoosePictureFile(); }); });
    layout->addLayout(form);
    ShowPattern = new QPushButton(QStringLiteral("Show pattern"), contents);
    ShowPattern->setToolTip(QStringLiteral("Settles the sheet on the pattern (left eye; the right eye dark, or the "
                                           "pattern's OFF channel with RightEye off) without learning; the network "
                                           "is left exactly as it was"));
    // The form is read at the moment of the click, so the callback gets the current entries.
    // `show` is moved into the handler and is empty in the constructor from here on.
    connect(ShowPattern, &QPushButton::clicked, this,
            [this, show = std::move(show)] { RunGuarded([&] { show(Pattern()); }); });
    layout->addWidget(ShowPattern);
    Source = new QLabel(contents);
    Source->setWordWrap(true);
    layout->addWidget(Source);
    LeftRetina = new PictureView(QStringLiteral("Left retina (rows along x)"), contents);
    RightRetina = new PictureView(RightRetinaCaption(RightEyeInput::Dark), contents);
    Activity = new PictureView(QStringLiteral("Activity (unit rows along x)"), contents);
    for (PictureView* view : {LeftRetina, RightRetina, Activity}) {
        // `view` is captured by value because the loop variable changes; each handler keeps its
        // own picture.
        view->SetValueHandler([view](const QString& text) { view->setToolTip(text); });
        layout->addWidget(view);
    }
    layout->addStretch();
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(contents);
    scroll->setWidgetResizable(true);
    setWidget(scroll);
    setMinimumWidth(260);
}

TestPattern ActivityPanel::Pattern() const
{
    TestPattern pattern;
    // An index that is neither picture nor grating, including -1 for no selection, gives a spot.
    pattern.kind = Kind->currentIndex() == PictureIndex   ? TestPattern::Kind::Picture
                   : Kind->currentIndex() == GratingIndex ? TestPattern::Kind::Grating
                                                          : TestPattern::Kind::Spot;
    // Row and col have two meanings: the patch's top left pixel for a picture, otherwise the
    // entries for the spot's centre. A grating carries the spot's entries too.
    const bool patch = pattern.kind == TestPattern::Kind::Picture;
    pattern.row = patch ? PatchRow->value() : Row->value();
    pattern.col = patch ? PatchCol->value() : Col->value();
    // Shared ownership: reading another picture later replaces picture_ but leaves the one held by
    // this pattern alive. It is null until a picture has been read, whatever the kind.
    pattern.picture = picture_;
    // The form holds degrees and the pattern radians: 90 becomes about 1.571.
    pattern.angle = static_cast<float>(Angle->value() * std::numbers::pi / 180);
    pattern.period = Period->value();
    pattern.phase = Phase->value() * std::numbers::pi / 180;
    return pattern;
}

void ActivityPanel::ChoosePictureFile()
{
    const std::string path = ChooseFile(PictureFileRequest());
    if (!path.empty())
        ReadPicture(path);
}

void ActivityPanel::ReadPicture(const std::string& path)
{
    // Read into a local first, so that a failure leaves picture_ and the patch ranges untouched.
    GreyImage image;
    std::string error;
    if (!ReadImageFile(path, retinaSize_, image, error)) {
        say_(QStringLiteral("The picture was not read: %1.").arg(QString::fromStdString(error)));
        return;
    }
    picture_ = std::make_shared<const GreyImage>(std::move(image));
    PictureName->setText(QStringLiteral("%1 (%2 × %3)")
                             .arg(QString::fromStdString(picture_->name))
                             .arg(picture_->width)
                             .arg(picture_->height));
    PictureName->setToolTip(QString::fromStdString(path));
    // Needs the new picture_, whose size sets the ranges.
    BoundPatch();
    Kind->setCurrentIndex(PictureIndex);
}

void ActivityPanel::BoundPatch()
{
    // The patch, a retina a side, lies wholly inside the picture.
    if (!picture_)
        return;
    // The last top row that still fits is height minus side: 100 pixels and a retina of 48 allow
    // rows 0 to 52. A picture smaller than the retina leaves just 0. setRange also pulls an entry
    // beyond the new range back to its nearest end.
    PatchRow->setRange(0, std::max(0, picture_->height - retinaSize_));
    PatchCol->setRange(0, std::max(0, picture_->width - retinaSize_));
}

void ActivityPanel::FollowRetinaSize(int side)
{
    if (side == retinaSize_)
        return;
    for (QSpinBox* field : {Row, Col}) {
        // Taken before setRange, which may clamp the value, and against the old side. Going from
        // 48 to 24, a centred 24 is clamped to 23 and then set to 12, while an uncentred 40 stays
        // at the clamped 23.
        const bool centred = field->value() == retinaSize_ / 2;
        field->setRange(0, side - 1);
        if (centred)
            field->setValue(side / 2);
    }
    // Updated after the loop, which needs the old side, and before BoundPatch, which needs the new
    // one.
    retinaSize_ = side;
    BoundPatch();
}

int ActivityPanel::RetinaCellPixelsFor(int side)
{
    // Keeps side times cell size near the default width: twice the default side gives cells of 3
    // pixels instead of 6. Twelve times would round down to 0, hence the outer max; the inner one
    // avoids dividing by 0 for an empty sheet.
    return std::max(1, RetinaCellPixels * RetinaSide / std::max(1, side));
}

// The same scaling for the cortex: at twice the default side, 3 / 2 is cut to 1 pixel, so the
// picture comes out narrower than the default.
int ActivityPanel::SheetCellPixelsFor(int side) { return std::max(1, SheetCellPixels * CortexSide / std::max(1, side)); }

void ActivityPanel::ShowSheets(const PatternResponse& sheets, const QString& source, RightEyeInput rightEye)
{
    Source->setText(source);
    RightRetina->SetCaption(RightRetinaCaption(rightEye));
    // The sides come from the number of values, so each sheet must be a full square. The right
    // retina is painted and looked up with the left one's side, so both must have the same size.
    const int retina = SideOf(sheets.left.size()), cortex = SideOf(sheets.activity.size());
    const int retinaCell = RetinaCellPixelsFor(retina), cortexCell = SheetCellPixelsFor(cortex);
    // Picture and lookup get the same side and cell size; otherwise a point would name a different
    // cell from the one painted there.
    LeftRetina->SetPicture(PaintSheet(sheets.left, retina, retinaCell),
                           SheetValues(sheets.left, retina, retinaCell, "retina"));
    RightRetina->SetPicture(PaintSheet(sheets.right, retina, retinaCell),
                            SheetValues(sheets.right, retina, retinaCell, "retina"));
    Activity->SetPicture(PaintSheet(sheets.activity, cortex, cortexCell),
                         SheetValues(sheets.activity, cortex, cortexCell, "unit"));
}

namespace {
// Copies are painted at most this often while training.
constexpr int CopyInterval = 250;  // milliseconds
}  // namespace

// Keeps a pointer to the controller for later calls, so the controller has to outlive its use
// here.
void ActivityPanel::Follow(RunController& controller)
{
    controller_ = &controller;
    controller.Subscribe(RunController::Event::IterationDone, [this] { CopyAfterIteration(); });
    controller.Subscribe(RunController::Event::NetworkReplaced, [this] {
        if (const KORVEL* net = controller_->TheRun().Fields())
            FollowRetinaSize(net->RetinaSize);
    });
}

void ActivityPanel::Toggle()
{
    // Flips the state, so the isHidden test below already sees the new one: true means the panel
    // has just been closed.
    setVisible(isHidden());
    const Run& run = controller_->TheRun();
    if (isHidden() || !run.HasNetwork())
        return;
    // The sheets as they are now; the first iteration after this is copied at once. While the
    // network computes, the copy waits for the next iteration's end.
    clock_.invalidate();
    if (controller_->WeightsStill())
        ShowSheets(CopySheets(*run.Fields()),
                   QStringLiteral("The retinas and activity at step %1").arg(run.Fields()->StepCount),
                   run.Fields()->RightEye);
}

void ActivityPanel::CopyAfterIteration()
{
    const KORVEL* net = controller_->TheRun().Fields();
    if (!net || isHidden())
        return;
    // An invalid clock, as Toggle leaves it, lets the copy through at once. Otherwise a copy 100
    // ms after the last is skipped and one after 250 ms is made.
    if (clock_.isValid() && clock_.elapsed() < CopyInterval)
        return;
    // Restarted before painting, so the time spent painting counts towards the interval.
    clock_.start();
    // StepCount has already moved past the iteration just done: at a count of 100 the sheets
    // belong to step 99.
    ShowSheets(CopySheets(*net), QStringLiteral("The input of step %1, settled").arg(net->StepCount - 1),
               net->RightEye);
}

}  // namespace korvel
