// The menu bar: every command of the window with its shortcut, so that each can be found,
// and Help ▸ About.
#include <QActionGroup>
#include <QMenuBar>

#include "ui/HandlerGuard.h"
#include "ui/Korvelsim.h"
#include "ui/MessageDisplay.h"
#include "model/Version.h"

using namespace korvel;

QAction* TForm1::AddAction(QMenu* menu, const char* text, const QKeySequence& key, std::function<void()> body)
{
    auto* action = menu->addAction(QString::fromUtf8(text));
    action->setShortcut(key);
    // Also on the window itself, so that the key works whether or not the menu bar shows.
    addAction(action);
    connect(action, &QAction::triggered, this, [body = std::move(body)] { RunGuarded(body); });
    return action;
}

void TForm1::BuildMenuBar()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    idleOnlyActions_.push_back(AddAction(file, "&Save network…", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { SaveSnapshot(this); }));
    idleOnlyActions_.push_back(AddAction(file, "&Open network…", QKeySequence(Qt::CTRL | Qt::Key_O), [this] { LoadSnapshot(this); }));
    file->addSeparator();
    idleOnlyActions_.push_back(AddAction(file, "P&arameters…", QKeySequence(Qt::CTRL | Qt::Key_P), [this] { EditParameters(); }));
    file->addSeparator();
    AddAction(file, "Save &picture…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
              [this] { SavePicture(Map); });
    file->addSeparator();
    AddAction(file, "&Quit", QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });

    QMenu* run = menuBar()->addMenu(QStringLiteral("&Run"));
    idleOnlyActions_.push_back(AddAction(run, "&Start", QKeySequence(Qt::Key_F5), [this] { StartClick(this); }));
    AddAction(run, "S&top", QKeySequence(Qt::SHIFT | Qt::Key_F5), [this] { StopClick(this); });
    idleOnlyActions_.push_back(AddAction(run, "&Reset", QKeySequence(Qt::CTRL | Qt::Key_R), [this] { ResetClick(this); }));
    run->addSeparator();
    AddAction(run, "Show &Lat", QKeySequence(Qt::CTRL | Qt::Key_L), [this] { ShowLatClick(this); });
    AddAction(run, "Log &RF", QKeySequence(Qt::CTRL | Qt::Key_E), [this] { Button1Click(this); });

    viewMenu_ = menuBar()->addMenu(QStringLiteral("&View"));
    auto* views = new QActionGroup(this);
    const std::pair<const char*, MapView> mapViews[] = {{"&Grey map", MapView::Grey},
                                                        {"&Spot map in colour", MapView::SpotColour},
                                                        {"G&rating map in colour", MapView::GratingColour},
                                                        {"S&electivity map", MapView::Selectivity},
                                                        {"&Ocular dominance map", MapView::OcularDominance}};
    int digit = 0;
    for (const auto& entry : mapViews) {
        const MapView view = entry.second;  // a plain variable: lambdas cannot capture a structured binding in C++20
        const char* text = entry.first;
        QAction* action = AddAction(viewMenu_, text, QKeySequence(Qt::CTRL | (Qt::Key_1 + digit++)),
                                    [this, view] { SetMapView(view); });
        action->setCheckable(true);
        action->setChecked(view == MapView::Grey);
        action->setData(static_cast<int>(view));
        views->addAction(action);
        viewActions_.push_back(action);
    }
    viewMenu_->addSeparator();
    AddAction(viewMenu_, "&Clear overlay", QKeySequence(Qt::CTRL | Qt::Key_K), [this] { ClearOverlay(this); });
    viewMenu_->addSeparator();
    AddAction(viewMenu_, "&Inspector", QKeySequence(Qt::CTRL | Qt::Key_I), [this] { ToggleInspector(this); });
    AddAction(viewMenu_, "Receptive-field &grid", QKeySequence(Qt::CTRL | Qt::Key_G), [this] { ToggleFieldGrid(this); });
    AddAction(viewMenu_, "&Activity and test patterns", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), [this] { ToggleActivity(this); });
    AddAction(viewMenu_, "&Development", QKeySequence(Qt::CTRL | Qt::Key_D), [this] { ToggleDevelopment(this); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    AddAction(help, "&About korvel", QKeySequence(Qt::Key_F1), [this] { ShowAbout(this); });
}

void TForm1::ShowAbout(QObject*)
{
    ShowInformation(std::string("korvel ") + Version +
                    "\nA self-organizing model of orientation maps in the visual cortex: a sheet of units "
                    "that learns its afferent and lateral weights from oriented spots of light.");
}

QAction* TForm1::MenuAction(const QString& text) const
{
    for (QAction* top : menuBar()->actions())
        if (QMenu* menu = top->menu())
            for (QAction* action : menu->actions())
                if (QString(action->text()).remove(QLatin1Char('&')) == text)
                    return action;
    return nullptr;
}
