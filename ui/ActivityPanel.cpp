#include "ui/ActivityPanel.h"

#include <QFormLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <numbers>

#include "model/Constants.h"
#include "picture/UnitPictures.h"
#include "ui/HandlerGuard.h"

namespace korvel {

namespace {
PictureView::ValueAt SheetValues(const std::vector<float>& values, int side, int cell, const char* what)
{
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
}  // namespace

ActivityPanel::ActivityPanel(QWidget* parent, std::function<void(const TestPattern&)> show)
    : QDockWidget(QStringLiteral("Activity and test patterns"), parent)
{
    setObjectName(QStringLiteral("ActivityPanel"));
    auto* contents = new QWidget;
    auto* layout = new QVBoxLayout(contents);
    auto* form = new QFormLayout;
    Kind = new QComboBox(contents);
    Kind->addItems({QStringLiteral("Spot"), QStringLiteral("Grating")});
    Row = new QSpinBox(contents);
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
    layout->addLayout(form);
    ShowPattern = new QPushButton(QStringLiteral("Show pattern"), contents);
    ShowPattern->setToolTip(QStringLiteral("Settles the sheet on the pattern (left eye, right eye dark) without "
                                           "learning; the network is left exactly as it was"));
    connect(ShowPattern, &QPushButton::clicked, this,
            [this, show = std::move(show)] { RunGuarded([&] { show(Pattern()); }); });
    layout->addWidget(ShowPattern);
    Source = new QLabel(contents);
    Source->setWordWrap(true);
    layout->addWidget(Source);
    LeftRetina = new PictureView(QStringLiteral("Left retina (rows along x)"), contents);
    RightRetina = new PictureView(QStringLiteral("Right retina"), contents);
    Activity = new PictureView(QStringLiteral("Activity (unit rows along x)"), contents);
    for (PictureView* view : {LeftRetina, RightRetina, Activity}) {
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
    pattern.kind = Kind->currentIndex() == 1 ? TestPattern::Kind::Grating : TestPattern::Kind::Spot;
    pattern.row = Row->value();
    pattern.col = Col->value();
    pattern.angle = static_cast<float>(Angle->value() * std::numbers::pi / 180);
    pattern.period = Period->value();
    pattern.phase = Phase->value() * std::numbers::pi / 180;
    return pattern;
}

void ActivityPanel::ShowSheets(const PatternResponse& sheets, const QString& source)
{
    Source->setText(source);
    LeftRetina->SetPicture(PaintSheet(sheets.left, RetinaSide, RetinaCellPixels),
                           SheetValues(sheets.left, RetinaSide, RetinaCellPixels, "retina"));
    RightRetina->SetPicture(PaintSheet(sheets.right, RetinaSide, RetinaCellPixels),
                            SheetValues(sheets.right, RetinaSide, RetinaCellPixels, "retina"));
    Activity->SetPicture(PaintSheet(sheets.activity, CortexSide, SheetCellPixels),
                         SheetValues(sheets.activity, CortexSide, SheetCellPixels, "unit"));
}

namespace {
// Copies are painted at most this often while training.
constexpr int CopyInterval = 250;  // milliseconds
}  // namespace

void ActivityPanel::Follow(RunController& controller)
{
    controller_ = &controller;
    controller.Subscribe(RunController::Event::IterationDone, [this] { CopyAfterIteration(); });
}

void ActivityPanel::Toggle()
{
    setVisible(isHidden());
    const Run& run = controller_->TheRun();
    if (isHidden() || !run.HasNetwork())
        return;
    // The sheets as they are now; the first iteration after this is copied at once. While the
    // network computes, the copy waits for the next iteration's end.
    clock_.invalidate();
    if (controller_->WeightsStill())
        ShowSheets(CopySheets(*run.Fields()),
                   QStringLiteral("The retinas and activity at step %1").arg(run.Fields()->StepCount));
}

void ActivityPanel::CopyAfterIteration()
{
    const KORVEL* net = controller_->TheRun().Fields();
    if (!net || isHidden())
        return;
    if (clock_.isValid() && clock_.elapsed() < CopyInterval)
        return;
    clock_.start();
    ShowSheets(CopySheets(*net), QStringLiteral("The input of step %1, settled").arg(net->StepCount - 1));
}

}  // namespace korvel
