// The menu bar: every command found under its menu with its shortcut, the shortcuts
// reaching the same handlers as the buttons, and Help ▸ About.
#include <QMenuBar>
#include <QRegularExpression>

#include "WindowTesting.h"
#include "model/Version.h"

using namespace korvel;

namespace {
using MenuBar = WindowTest;

// One row of expectations: the top menu's title, the command's text and its shortcut. The title is
// compared after ampersands are stripped from the real one.
struct MenuEntry {
    const char* menu;
    const char* text;
    QKeySequence key;
};

TEST_F(MenuBar, EveryCommandLiesInItsMenuWithItsShortcut)
{
    // The View menu has no row here; the test checks only its title and its place in the bar.
    const std::vector<MenuEntry> entries = {
        {"File", "Save network…", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"File", "Open network…", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"File", "Save picture…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {"File", "Quit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"Run", "Start", QKeySequence(Qt::Key_F5)},
        {"Run", "Stop", QKeySequence(Qt::SHIFT | Qt::Key_F5)},
        {"Run", "Reset", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"Run", "Show Lat", QKeySequence(Qt::CTRL | Qt::Key_L)},
        {"Run", "Log RF", QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"Help", "About korvel", QKeySequence(Qt::Key_F1)},
    };
    std::vector<QString> menus;
    // Qt marks a mnemonic letter with an ampersand inside the text, so it is removed before
    // comparing with plain titles.
    for (QAction* top : Form1->menuBar()->actions())
        menus.push_back(top->text().remove(QLatin1Char('&')));
    EXPECT_EQ(menus, (std::vector<QString>{"File", "Run", "View", "Help"}));
    std::vector<QKeySequence> keys;
    for (const MenuEntry& entry : entries) {
        SCOPED_TRACE(entry.text);
        QAction* action = Form1->MenuAction(QString::fromUtf8(entry.text));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->shortcut(), entry.key);
        // The menu is found through the action's QObject parent, so each command must be created
        // as a child of its menu; adding it to the menu alone would fail here.
        ASSERT_NE(action->parent(), nullptr);
        auto* menu = qobject_cast<QMenu*>(action->parent());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->title().remove(QLatin1Char('&')), QString::fromUtf8(entry.menu));
        // No two commands share a key.
        EXPECT_EQ(std::count(keys.begin(), keys.end(), entry.key), 0);
        keys.push_back(entry.key);
    }
}

TEST_F(MenuBar, TheRunShortcutsTrainStopAndResetAsTheButtonsDo)
{
    // Training runs inside the F5 key press below, so Stop has to come from this hook while events
    // are pumped. It fires once StepCount reaches 2, which leaves steps 0 and 1 in the log.
    onPump = [] {
        if (Model && Model->StepCount >= 2)
            Form1->MenuAction(QStringLiteral("Stop"))->trigger();
    };
    PressKey(QKeyCombination(Qt::Key_F5));
    // Left in place, the hook could trigger Stop during the Reset below, while StepCount still
    // reads 2.
    onPump = nullptr;
    EXPECT_EQ(Model->StepCount, 2);
    EXPECT_EQ(IterationLines(RunLog()), (std::vector<std::string>{"step[0] started", "step[1] started"}));
    PressKey(QKeyCombination(Qt::CTRL, Qt::Key_R));
    EXPECT_EQ(Model->StepCount, 0);
    EXPECT_TRUE(IterationLines(RunLog()).empty());
}

TEST_F(MenuBar, CommandsThatStartAComputationAreDisabledDuringOne)
{
    std::vector<bool> enabledDuringTraining;
    onPump = [&] {
        if (!Form1->Computing())
            return;
        for (const char* text : {"Start", "Reset", "Save network…", "Open network…"})
            enabledDuringTraining.push_back(Form1->MenuAction(QString::fromUtf8(text))->isEnabled());
        // Stop is recorded inverted, because it must be enabled while the others are disabled; a
        // true in the list thus means a wrong state.
        enabledDuringTraining.push_back(!Form1->MenuAction(QStringLiteral("Stop"))->isEnabled());
        Form1->Stop->click();
    };
    Form1->Start->click();
    onPump = nullptr;
    // If the hook never ran during a computation, the count of 0 below would hold without having
    // checked anything.
    ASSERT_FALSE(enabledDuringTraining.empty());
    EXPECT_EQ(std::count(enabledDuringTraining.begin(), enabledDuringTraining.end(), true), 0);
    for (const char* text : {"Start", "Reset", "Save network…", "Open network…", "Stop"})
        EXPECT_TRUE(Form1->MenuAction(QString::fromUtf8(text))->isEnabled()) << text;
}

TEST_F(MenuBar, AboutShowsTheProjectsVersion)
{
    PressKey(QKeyCombination(Qt::Key_F1));
    ASSERT_EQ(messages.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // message begins with the name, the version and a line break.
    EXPECT_EQ(messages[0].rfind(std::string("korvel ") + KORVEL_PROJECT_VERSION + "\n", 0), 0u) << messages[0];
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(QString::fromUtf8(Version)).hasMatch());
    EXPECT_STREQ(Version, KORVEL_PROJECT_VERSION);
}
}  // namespace
