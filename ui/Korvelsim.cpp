// The main window, its start-up and shutdown, and the run control.
#include "ui/Korvelsim.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <climits>
#include <ctime>

#include "ui/Conversions.h"
#include "ui/HandlerGuard.h"
#include "ui/MessageDisplay.h"
#include "picture/MapViews.h"
#include "ui/ParametersDialog.h"

using namespace korvel;

TForm1* Form1 = nullptr;
KORVEL* Model = nullptr;
int MapMargin = korvel::DefaultMapMargin;
FILE* LogFile = nullptr;
bool StopFlag = false;
korvel::NetworkFactory korvel::NewNetworkHook = korvel::ConstructNetwork;

// Computations may nest, so computing_ is a count: only the change from 0 to 1 disables the
// controls, and an inner one just raises it further.
TForm1::Computation::Computation(TForm1& form) : form_(form)
{
    if (form_.computing_++ == 0) {
        form_.Start->setEnabled(false);
        form_.Reset->setEnabled(false);
        for (QAction* action : form_.idleOnlyActions_)
            action->setEnabled(false);
    }
}

// Only the outermost computation gets past the count. It then either carries out a waiting close,
// leaving the controls disabled, or enables them again.
TForm1::Computation::~Computation()
{
    if (--form_.computing_ > 0)
        return;
    if (form_.closeRequested_) {
        // Queued, so that the window closes from a later event dispatch and not inside this
        // destructor, while the handler that owns the computation is still returning. With the
        // count at 0, closeEvent then accepts.
        QMetaObject::invokeMethod(&form_, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    form_.Start->setEnabled(true);
    form_.Reset->setEnabled(true);
    for (QAction* action : form_.idleOnlyActions_)
        action->setEnabled(true);
}

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    Form1 = this;
    BuildControls();
    // Set after BuildControls, because Notify writes to the status bar, and before FormCreate, so
    // that messages from the first reset reach the panel.
    SetMessageEcho([this](const std::string& text) { Notify(QString::fromStdString(text)); });
    RunGuarded([this] { FormCreate(this); });
}

// The network is discarded here in the destructor's body, while the child widgets still exist; Qt
// deletes those later, in the base class destructor.
TForm1::~TForm1()
{
    RunGuarded([this] { FormDestroy(this); });
    // The echo captures this window, so it must be removed before the window is gone.
    SetMessageEcho({});
    // A window created later has put itself in Form1; that pointer must stay.
    if (Form1 == this)
        Form1 = nullptr;
}

QPushButton* TForm1::AddButton(const char* caption, int left, int top, void (TForm1::*handler)(QObject*))
{
    auto* button = new QPushButton(QString::fromUtf8(caption), Block);
    button->setGeometry(left, top, 75, 25);
    // The button is passed on as the handler's Sender. Using this window as the connection's
    // context ends the connection with the window, whose pointer the lambda holds.
    connect(button, &QPushButton::clicked, this, [this, button, handler] {
        RunGuarded([this, button, handler] { (this->*handler)(button); });
    });
    return button;
}

QLineEdit* TForm1::AddEdit(const QString& text, int left, int top, int width)
{
    auto* edit = new QLineEdit(text, Block);
    edit->setGeometry(left, top, width, 21);
    return edit;
}

QLabel* TForm1::AddLabel(const char* caption, int left, int top, int width)
{
    auto* label = new QLabel(QString::fromUtf8(caption), Block);
    label->setGeometry(left, top, width, 15);
    return label;
}

void TForm1::AddPictureMenu(ImageControl* picture)
{
    // A right-click shows the control's actions as a menu.
    picture->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* save = new QAction(QString::fromUtf8("Save picture…"), picture);
    connect(save, &QAction::triggered, this,
            [this, picture] { RunGuarded([this, picture] { SavePicture(picture); }); });
    // The action is a child of picture, so the picture pointer in its handler stays valid for as
    // long as the action exists.
    picture->addAction(save);
}

void TForm1::BuildControls()
{
    setWindowTitle(QStringLiteral("KORVEL model"));
    move(35, 39);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    // Child widgets inherit this palette and the font below, so both are set before any control is
    // created.
    setPalette(background);
    setAutoFillBackground(true);
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    setFont(font);

    // The block never shrinks or grows: a larger window gives its room to the docked panels.
    Block = new QWidget(this);
    Block->setFixedSize(829, 560);
    Block->setAutoFillBackground(true);
    setCentralWidget(Block);

    Image1 = new ImageControl(Block, 32, 8, 768, 17);
    FirstMap = new ImageControl(Block, 24, 32, 384, 384);
    Map = new ImageControl(Block, 424, 32, 384, 384);
    MapLayer = new MapViewLayer(Map);
    // The layer is drawn apart from Map's bitmap, so it needs its own repaint when Map is zoomed
    // or scrolled.
    Map->SetViewHandler([this] { MapLayer->update(); });
    for (ImageControl* picture : {FirstMap, Map}) {
        picture->SetHoverHandler([this, picture](QPoint pixel) { ShowUnitUnderMouse(picture, pixel); });
        picture->SetLeaveHandler([this] { ClearUnitUnderMouse(); });
        picture->SetClickHandler([this, picture](QPoint pixel) {
            RunGuarded([&] {
                // Model, MapMargin and the picture's width are read at the click, so the mapping
                // follows a replaced network. Without a network, or off the cells, there is no
                // unit and the click does nothing.
                if (const std::optional<QPoint> unit =
                        Model ? UnitAtMapPixel(pixel, MapMargin, Model->CortexSize, picture->Picture().width()) : std::nullopt)
                    InspectUnit(unit->x(), unit->y());
            });
        });
    }
    Start = AddButton("Start", 728, 432, &TForm1::StartClick);
    Stop = AddButton("Stop", 728, 464, &TForm1::StopClick);
    Reset = AddButton("Reset", 728, 496, &TForm1::ResetClick);
    // The user's own decimal separator, so that the initial text converts.
    Range = AddEdit(FloatToStr(0.05), 640, 464, 73);
    Range->setToolTip(QStringLiteral("Show Lat outlines the centre unit's lateral weights above this value (Return: Show Lat)"));
    ShowLat = AddButton("Show Lat", 640, 496, &TForm1::ShowLatClick);
    rf1 = AddEdit(QStringLiteral("20"), 304, 432, 75);
    rf1->setToolTip(QStringLiteral("Row of the unit whose afferent weights Log RF writes (Return: Log RF)"));
    rf2 = AddEdit(QStringLiteral("20"), 304, 456, 75);
    rf2->setToolTip(QStringLiteral("Column of the unit whose afferent weights Log RF writes (Return: Log RF)"));
    Button1 = AddButton("Log RF", 304, 488, &TForm1::Button1Click);
    // The four panel widths, 100 + 250 + 230 + 249, add up to the block's 829 pixels.
    sb = new StatusBar(Block, {100, 250, 230, 249}, 22);
    // Return in a field acts as the button that uses it.
    connect(Range, &QLineEdit::returnPressed, this, [this] { RunGuarded([this] { ShowLatClick(Range); }); });
    for (QLineEdit* field : {rf1, rf2})
        connect(field, &QLineEdit::returnPressed, this, [this, field] { RunGuarded([this, field] { Button1Click(field); }); });

    RangeLabel = AddLabel("Threshold", 640, 446, 86);
    RowLabel = AddLabel("Unit row", 232, 432, 68);
    ColumnLabel = AddLabel("Unit column", 232, 456, 68);
    FirstMapLabel = AddLabel("First map (taken at Reset)", 24, 417, 270);
    MapLabel = AddLabel("Current map", 424, 417, 200);
    FirstMap->setToolTip(QStringLiteral("The map measured right after the last Reset or load: each unit's preferred "
                                        "spot angle as grey and a line (rows along x)"));
    Map->setToolTip(QStringLiteral("The map of the current network, measured after training: each unit's "
                                   "preferred spot angle as grey and a line (rows along x)"));

    setTabOrder(Start, Stop);
    setTabOrder(Stop, Reset);
    setTabOrder(Reset, Range);
    setTabOrder(Range, ShowLat);
    setTabOrder(ShowLat, Button1);
    setTabOrder(Button1, rf1);
    setTabOrder(rf1, rf2);

    AddPictureMenu(FirstMap);
    AddPictureMenu(Map);
    Inspector = new UnitInspector(this);
    addDockWidget(Qt::RightDockWidgetArea, Inspector);
    Inspector->hide();
    ActivityView = new ActivityPanel(
        this, [this](const TestPattern& pattern) { ShowTestPattern(pattern); }, [this](const QString& text) { Notify(text); });
    addDockWidget(Qt::RightDockWidgetArea, ActivityView);
    ActivityView->hide();
    FieldGrid = new ReceptiveFieldGridPanel(this);
    addDockWidget(Qt::BottomDockWidgetArea, FieldGrid);
    FieldGrid->hide();
    Development = new DevelopmentPanel(this);
    addDockWidget(Qt::BottomDockWidgetArea, Development);
    Development->hide();
    // The window follows the run first, then each panel by its own rule.
    controller_.Subscribe(RunController::Event::NetworkReplaced, [this] { ShowRunState(); });
    // With false a grating view takes no measurement here; the MapMeasured handler below passes
    // true and lets it measure.
    controller_.Subscribe(RunController::Event::MapCleared, [this] { RefreshMapView(false); });
    controller_.Subscribe(RunController::Event::MapMeasured, [this] {
        // An independent copy is needed because Map's bitmap goes on being drawn on in place.
        plainMap_ = Map->Picture().copy();  // before anything draws over it
        CheckRunLog();
        RefreshMapView(true);
    });
    Inspector->Follow(controller_);
    FieldGrid->Follow(controller_);
    ActivityView->Follow(controller_);
    Development->Follow(controller_);
    BuildMenuBar();
    resize(minimumSizeHint());
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (Computing()) {
        // The flag also makes the training's stop hook return true, and the destructor of the
        // outermost Computation repeats the close that is refused here.
        closeRequested_ = true;
        event->ignore();
        // A message box, dialog or menu open in the computation would hold it up: close
        // it too.
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
        if (QWidget* menu = QApplication::activePopupWidget())
            menu->close();
        return;
    }
    event->accept();
    // The only window: closing it ends the message loop, even if it was never shown.
    QApplication::quit();
}

void TForm1::FormCreate(QObject*)
{
    Canvas& legend = Image1->GetCanvas();
    for (int i = 0; i < 256; ++i) {
        legend.SetBrushColour(Colour::Grey(i));
        legend.SetPenColour(Colour::Grey(i));
        // Each grey takes three columns, so the 256 of them fill the legend's 768 pixels; grey 255
        // starts at 765. The pen has the brush's colour, so no outlines separate the bars.
        legend.Rectangle(3 * i, 0, 3 * i + 3, Image1->height());
    }
    const auto seed = static_cast<std::uint32_t>(std::time(nullptr));
    RandomSeed(seed);
    std::fprintf(stderr, "seed %u\n", static_cast<unsigned>(seed));
    Model = nullptr;
    // Widgets paint double-buffered already.
    ResetClick(this);
}

void TForm1::FormDestroy(QObject*)
{
    controller_.Discard();
}

// Runs when the network is replaced and again once its log is opened, so that the global pointers
// never lag behind the run that owns what they point to.
void TForm1::ShowRunState()
{
    Model = run_.Fields();
    LogFile = run_.LogStream();
    if (Model) {
        MapMargin = run_.MapMargin();  // the pictures show the maps the run measures
        // The margin is left out on both sides: a network of side 100 with margin 10 maps 80 rows
        // and columns. Both pictures get the same size, which ResetClick relies on when it copies
        // one to the other.
        const QSize size = MapPictureSize(Model->CortexSize - 2 * MapMargin);
        FirstMap->SetPictureSize(size);
        Map->SetPictureSize(size);
        MapLayer->FollowPictureSize();
    }
    const QString note = Model ? ParametersNote(run_.CurrentParameters()) : QString();
    // Compared first, so that panel 1 is rewritten only when the note differs; sb is null until
    // BuildControls has created it.
    if (note != parametersNote_) {
        parametersNote_ = note;
        if (sb)
            ShowPanelOne();
    }
}

void TForm1::StartRunLog()
{
    std::string failure;
    const bool opened = run_.OpenLog("log", failure);
    // LogFile has to be fetched again, since OpenLog has just changed the run's log.
    ShowRunState();
    // A new log gets its own single failure report from CheckRunLog.
    logFailureShown_ = false;
    ShowStep();
    show();
    // Comes after show(), so the window is already visible behind the message; a log that cannot
    // be opened does not stop the reset.
    if (!opened)
        ShowMessage("Cannot create the run log \"log\": " + failure + ". Training and maps go on without it.");
}

// Called after each training iteration and each measured map, so it returns at once when a failure
// has been reported for this log.
void TForm1::CheckRunLog()
{
    if (logFailureShown_)
        return;
    const std::string failure = run_.LogFailure();
    if (failure.empty())
        return;
    // Set before the message, so that a further call, even one made while the message is up, does
    // not repeat it.
    logFailureShown_ = true;
    ShowMessage("Cannot write the run log \"log\": " + failure +
                ". It ends with the last whole record; training and maps go on without it.");
}

// Checks the inputs while the old network is still in place, then replaces it, opens the log and
// measures the first map. Events are handled along the way, so a requested close is looked for
// after each long step.
void TForm1::ResetClick(QObject*)
{
    if (Computing() || closeRequested_)
        return;
    // Pictures that cannot be had (a folder gone since the parameters were accepted) leave
    // the current network running.
    if (const std::string fault = CheckInputs(controller_.NextParameters(), controller_.NextParameters().RetinaSize); !fault.empty()) {
        ShowMessage("The network was not started: " + fault + ". Nothing was changed.");
        return;
    }
    Computation computation(*this);
    // The NetworkReplaced event leads to ShowRunState, which points Model at the new network
    // before it is used below.
    controller_.ReplaceNetwork(nullptr, NewNetworkHook);
    if (closeRequested_)
        return;
    StartRunLog();
    PumpMessages();
    TestSelectivity(Model->CortexSize);
    // A close cuts the measurement short and leaves Map partly painted, so such a picture is not
    // kept as the first map.
    if (closeRequested_)
        return;
    FirstMap->GetCanvas().Draw(0, 0, Map->Picture());
}

// Holds one Computation over both the training and the final map, so that no reset or second start
// can slip in between them.
void TForm1::StartClick(QObject*)
{
    if (Computing() || closeRequested_ || !Model)
        return;
    Computation computation(*this);
    // Stop also sets the flag when nothing is training; left set, it would end this run at once.
    StopFlag = false;
    QElapsedTimer rateClock;
    rateClock.start();
    int stepsTimed = 0;
    // A loaded network may come close to the largest step count: training ends there. The
    // panels follow each iteration through the controller's events.
    Run::TrainingHooks hooks;
    // Read through the hook each time it is asked, since both flags change in events handled
    // during training.
    hooks.stop = [this] { return StopFlag || closeRequested_; };
    hooks.presenting = [] { PumpMessages(); };
    hooks.presented = [this] {
        // The step of the iteration about to run.
        sb->SetPanelText(0, QStringLiteral("#step: ") + QString::number(Model->StepCount));
        PumpMessages();
    };
    hooks.iterated = [&](int) {
        CheckRunLog();
        ShowStep();  // the step of the weights now, as the panels show it
        ++stepsTimed;
        if (rateClock.elapsed() >= 500) {
            // For 12 steps in 600 ms this gives 12 * 1000 / 600 = 20.0 steps/s. Waiting for at
            // least 500 ms steadies the figure and keeps the divisor from being zero.
            trainingRate_ = QStringLiteral("%1 steps/s").arg(stepsTimed * 1000.0 / rateClock.elapsed(), 0, 'f', 1);
            ShowPanelOne();
            rateClock.restart();
            stepsTimed = 0;
        }
        PumpMessages();  // the events that came meanwhile (Stop among them)
    };
    controller_.Train(hooks);
    // An empty rate makes panel 1 fall back to the last notice, including one that came during
    // training.
    trainingRate_.clear();
    ShowPanelOne();
    ShowStep();
    if (closeRequested_)
        return;
    TestSelectivity(Model->CortexSize);
}

// Training runs on this same thread, so the click is handled only when a hook pumps messages; the
// flag then ends it through the stop hook.
void TForm1::StopClick(QObject*) { StopFlag = true; }

void TForm1::EditParameters()
{
    if (Computing() || closeRequested_)
        return;
    // The open dialog handles events, so counting it as a computation keeps a reset or a start
    // from running beneath it.
    Computation computation(*this);
    // The dialog works on a copy, so cancelling it leaves the next reset's parameters as they
    // were.
    Parameters edited = controller_.NextParameters();
    // A close during the dialog rejects it: nothing changes.
    if (EditNextParameters(this, Model, edited) && !closeRequested_)
        controller_.SetNextParameters(edited);
}

void TForm1::ShowStep()
{
    sb->SetPanelText(0, Model ? QStringLiteral("#step: ") + QString::number(Model->StepCount) : QString());
    // The rates depend on the step, so they are checked whenever the step is shown.
    CheckLearningRates();
}

// During training the rate takes the notice's place in the panel; the text is stored and appears
// once the rate is cleared.
void TForm1::Notify(const QString& text)
{
    lastNotice_ = text;
    ShowPanelOne();
}

void TForm1::CheckLearningRates()
{
    QString warning;
    if (Model) {
        const int t = Model->StepCount;
        const bool afferent = Model->AfferentRate(t) < 0;
        const bool excitatory = Model->ExcRate(t) < 0;
        if (afferent && excitatory)
            warning = QStringLiteral("The afferent and excitatory learning rates are negative now: weights unlearn (README)");
        else if (afferent)
            warning = QStringLiteral("The afferent learning rate is negative now: weights unlearn (README)");
        else if (excitatory)
            warning = QStringLiteral("The excitatory learning rate is negative now: weights unlearn (README)");
    }
    // This runs after each iteration, so the panel is rewritten only when the warning appears,
    // changes or goes away.
    if (warning != rateWarning_) {
        rateWarning_ = warning;
        ShowPanelOne();
    }
}

// Joins the parts that are not empty: a rate "20.0 steps/s" with a note "N" and no warning gives
// "20.0 steps/s | N", and a lone note stands without a separator.
void TForm1::ShowPanelOne()
{
    QString text = trainingRate_.isEmpty() ? lastNotice_ : trainingRate_;
    for (const QString& part : {rateWarning_, parametersNote_})
        if (!part.isEmpty())
            text = text.isEmpty() ? part : text + QStringLiteral(" | ") + part;
    sb->SetPanelText(1, text);
    // The tool tip repeats the text because the joined parts can be longer than the panel is wide.
    sb->SetPanelToolTip(1, text);
}
