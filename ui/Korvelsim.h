// The simulator window: the main window TForm1 with its controls, the run control
// (Reset, Start, Stop), the orientation map, the lateral connection view and the
// receptive-field export, and the window-module state they share.
//
// Re-entry: a computation (building a network, training, measuring a map) handles
// pending events as it runs. Meanwhile Start, Reset, Ctrl+S and Ctrl+O do nothing
// (the buttons look disabled); Stop, Show Lat, Log RF and "Save picture…" work. The
// file dialogs of Ctrl+S and Ctrl+O count as computations too. Closing the window
// during a computation is deferred: the current iteration or unit measurement
// finishes, the rest is skipped (an open message box, dialog or menu is closed) and the
// window then closes. So a network is never freed or replaced while a computation uses it,
// never trained while it is measured, and at most one network and one run log exist.
#pragma once

#include <QAction>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "ui/ImageControl.h"
#include "ui/MapViewLayer.h"
#include "ui/StatusBar.h"
#include "ui/ActivityPanel.h"
#include "ui/DevelopmentPanel.h"
#include "ui/ReceptiveFieldGridPanel.h"
#include "ui/RunController.h"
#include "ui/UnitInspector.h"
#include "model/Korvelmodel.h"
#include "model/Run.h"

class QCloseEvent;
class QMenu;

class TForm1 : public QMainWindow {
public:
    // The fixed 829 × 560 block of the controls below, the window's central area; the
    // menu bar lies above it and docked panels beside it.
    QWidget* Block;
    korvel::ImageControl* Image1;    // the grey-scale legend
    korvel::ImageControl* FirstMap;  // the map taken at the end of every Reset
    korvel::ImageControl* Map;       // the current map, and the lateral view over it
    korvel::MapViewLayer* MapLayer;  // the colour views over Map
    korvel::UnitInspector* Inspector;  // docked on the right, hidden until asked for
    korvel::ActivityPanel* ActivityView;  // docked on the right, hidden until asked for
    korvel::ReceptiveFieldGridPanel* FieldGrid;  // docked at the bottom, hidden until asked for
    korvel::DevelopmentPanel* Development;  // docked at the bottom, hidden until asked for
    QPushButton* Start;
    QPushButton* Stop;
    QPushButton* Reset;
    QLineEdit* Range;        // threshold of the lateral view
    QPushButton* ShowLat;
    QLineEdit* rf1;          // unit row of the receptive-field export
    QLineEdit* rf2;          // unit column of the receptive-field export
    QPushButton* Button1;    // "Log RF"
    korvel::StatusBar* sb = nullptr; // panel 0 the step, 1 the rate or last notice, 2 and 3 the unit under the mouse
    // The captions of the three fields and of both maps.
    QLabel* RangeLabel;
    QLabel* RowLabel;
    QLabel* ColumnLabel;
    QLabel* FirstMapLabel;
    QLabel* MapLabel;

    // Sets Form1 to the new window, builds the controls and runs FormCreate, which
    // shows the window with the map of a fresh network.
    explicit TForm1(QWidget* parent = nullptr);
    // Runs FormDestroy.
    ~TForm1() override;

    // Paints the legend, seeds the random generator from the clock (printing "seed N"
    // on stderr) and resets.
    void FormCreate(QObject* Sender);
    // Closes the run log and frees the network.
    void FormDestroy(QObject* Sender);
    // A fresh network, a new run log holding the map of the untrained network, and that
    // map in both pictures. Does nothing while a computation runs or a close waits.
    void ResetClick(QObject* Sender);
    // Trains until Stop (or the largest step count), showing the step in status panel 0,
    // then measures the map again. Does nothing while a computation runs, a close
    // waits, or without a network.
    void StartClick(QObject* Sender);
    // Ends training after the iteration in progress.
    void StopClick(QObject* Sender);
    // Outlines, over Map, the cells of the centre unit's lateral window whose weight
    // exceeds Range, and the centre cell in red. Nothing without a network.
    void ShowLatClick(QObject* Sender);
    // Writes the afferent weights of unit (rf1, rf2) to "rf-l.log" and "rf-r.log".
    // Nothing without a network; a unit off the sheet is refused with a message.
    void Button1Click(QObject* Sender);

    // Ctrl+S: saves the network, with the angles of its first map, to a snapshot file
    // the user chooses. Does nothing while a computation runs or without a network; a
    // file that cannot be written is reported and no part of it is left behind.
    void SaveSnapshot(QObject* Sender);
    // Ctrl+O: loads a snapshot the user chooses in place of the network, as Reset
    // does: generator state included, a new run log, the snapshot's first map in
    // FirstMap, and the loaded network's map measured into Map and the log. A file that
    // is not a sound snapshot is refused with the reason before anything is replaced.
    // Does nothing while a computation runs or a close waits.
    void LoadSnapshot(QObject* Sender);
    // "Save picture…" on a map picture (FirstMap or Map): writes the picture as shown
    // when it was asked for to a PNG file the user chooses; a failure is reported.
    void SavePicture(const korvel::ImageControl* picture);

    // View ▸ Clear overlay: Map shows its last measured map again, without Show Lat's
    // outlines. Does nothing during a computation (Map may be half painted then).
    void ClearOverlay(QObject* Sender);

    // A click on a map cell: the inspector opens on unit (row, col). During a computation it
    // shows the unit at the next point where no weight is written (after the iteration).
    void InspectUnit(int row, int col);
    // View ▸ Inspector: opens the inspector (on the unit it showed last, the centre unit at
    // first), or closes it.
    void ToggleInspector(QObject* Sender);

    // "Show pattern" of the activity panel: settles the network on `pattern` without
    // learning and shows the retinas and the activity; the network is left exactly as it
    // was. Refused, with a notice in panel 1, while a computation runs or without a network.
    void ShowTestPattern(const korvel::TestPattern& pattern);
    // View ▸ Receptive fields: opens (showing the current weights) or closes the grid.
    void ToggleFieldGrid(QObject* Sender);
    // View ▸ Development: opens (with the current map's point) or closes the development plots.
    void ToggleDevelopment(QObject* Sender);
    // View ▸ Activity: opens or closes the activity panel.
    void ToggleActivity(QObject* Sender);

    // View ▸ the map views: what shows over Map (the grey map itself for MapView::Grey).
    // A grating view measures the network's gratings when none are measured for its
    // current map, unless a computation runs (it then shows once the map is measured).
    void SetMapView(korvel::MapView view);
    korvel::MapView CurrentMapView() const { return mapView_; }
    // The grating measurement of the current map; null until one is made.
    const korvel::GratingMeasurement* Grating() const { return controller_.Grating(); }

    // Measures the orientation map of the network of side n, painting it into Map cell
    // by cell, and appends its selectivity block to the run log. A close requested
    // meanwhile abandons it after the current unit, with nothing written to the log.
    void TestSelectivity(int n);

    // File ▸ Parameters…: opens the parameter dialog over the parameters of the next Reset,
    // showing the current network's; OK makes the edited set the next Reset's. Does
    // nothing while a computation runs or a close waits (the dialog counts as one).
    void EditParameters();
    // The parameters Reset builds the next network with (the defaults at first).
    const korvel::Parameters& NextParameters() const { return controller_.NextParameters(); }
    // Makes `parameters` (passing CheckParameters) the next Reset's, as the dialog's OK does.
    void SetNextParameters(const korvel::Parameters& parameters) { controller_.SetNextParameters(parameters); }

    // Whether a computation is running.
    bool Computing() const { return computing_ > 0; }
    // Whether a close arrived during a computation and waits for its end.
    bool CloseDeferred() const { return closeRequested_; }

    // The menu bar's action whose text is `text` (without its "&" marks); null if none.
    QAction* MenuAction(const QString& text) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Marks a computation for its lifetime: Start and Reset are disabled meanwhile, and
    // a close that arrived during it is carried out once the outermost one ends.
    class Computation {
    public:
        explicit Computation(TForm1& form);
        ~Computation();
        Computation(const Computation&) = delete;
        Computation& operator=(const Computation&) = delete;

    private:
        TForm1& form_;
    };

    void BuildControls();
    QPushButton* AddButton(const char* caption, int left, int top, void (TForm1::*handler)(QObject*));
    QLineEdit* AddEdit(const QString& text, int left, int top, int width);
    QLabel* AddLabel(const char* caption, int left, int top, int width);
    // An action of `menu` with its shortcut, running `body` under the handlers' guard.
    QAction* AddAction(QMenu* menu, const char* text, const QKeySequence& key, std::function<void()> body);
    void AddPictureMenu(korvel::ImageControl* picture);
    // The menu bar: File, Run, View and Help, every action with its shortcut.
    void BuildMenuBar();
    // Help ▸ About: the program's name and its version.
    void ShowAbout(QObject* Sender);

    // Points Model and LogFile at the run's network and log.
    void ShowRunState();
    // Creates the run log for Model (saying so once when it cannot) and shows the window.
    void StartRunLog();
    // Says once per run log that writing it failed.
    void CheckRunLog();
    // Status panel 0: the current network's step.
    void ShowStep();
    // Puts `text` in status panel 1 as the last notice (shown whenever no training runs).
    void Notify(const QString& text);
    // Notes, in panel 1, the learning rates that have turned negative at the network's step.
    void CheckLearningRates();
    // Panel 1 from the training rate or the last notice, and the learning-rate warning.
    void ShowPanelOne();
    // Shows the current view over Map for the current map and measurement; a grating view
    // measures the gratings first if `weightsStill` (no computation is writing them).
    void RefreshMapView(bool weightsStill);
    // Panels 2 and 3: the unit whose cell of `picture` holds `pixel`, its spot angle and
    // grating response; both empty off the cells.
    void ShowUnitUnderMouse(const korvel::ImageControl* picture, QPoint pixel);
    void ClearUnitUnderMouse();
    // Draws Show Lat's outlines on `canvas`, threshold `threshold`.
    void DrawLateralOutlines(korvel::Canvas& canvas, double threshold) const;

    int computing_ = 0;
    bool closeRequested_ = false;
    bool logFailureShown_ = false;
    // The actions that a computation disables, as it disables Start and Reset.
    std::vector<QAction*> idleOnlyActions_;
    QMenu* viewMenu_ = nullptr;
    // Map's picture at the end of its last complete measurement, before any outline.
    QImage plainMap_;
    korvel::MapView mapView_ = korvel::MapView::Grey;
    std::vector<QAction*> viewActions_;  // the map views' actions, data() the MapView
    // Panel 1's parts: the steps per second (empty unless training), the last notice, the
    // warning of negative learning rates and the network's parameters where they are not
    // the defaults.
    QString trainingRate_;
    QString lastNotice_;
    QString rateWarning_;
    QString parametersNote_;
    // The run (the network, its run log, its first map and the current map) and the order of
    // its steps; Model and LogFile are views of its network and log.
    korvel::RunController controller_;  // measures maps with its network's MapMargin
    korvel::Run& run_ = controller_.TheRun();
};

// Allocates and constructs the window's networks (pumping messages as construction does);
// throws std::bad_alloc when there is no room for one. Tests may replace it.
namespace korvel {
extern NetworkFactory NewNetworkHook;
}

// The window-module state, one of each for the whole process.
extern TForm1* Form1;   // the main window
extern KORVEL* Model;   // the current network, owned by the window's run; may be null
extern int MapMargin;   // rows and columns left out at each border of the map: the run's
extern FILE* LogFile;   // the run log "log", owned by the window's run; null when not open
extern bool StopFlag;   // set by Stop, cleared by Start
