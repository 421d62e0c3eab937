/*
 * Helpers and fixture for driving the real main window from a test. SetUp moves the process into a
 * scratch directory and points the program's hooks at the fixture's own members, so messages, file
 * requests and pumps end up there; TearDown undoes this in an order that matters. Dialogs and
 * menus run event loops of their own, so the helpers arm a timer first and act from inside that
 * loop. The log helpers read the text back by whole lines.
 */
#include "WindowTesting.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "ui/EventPump.h"
#include "ui/MessageDisplay.h"
#include "model/MessagePump.h"
#include "model/OutputFile.h"
#include "support/TextFiles.h"

using namespace korvel;

namespace {
// Borrowed from the running fixture, since the pump is a plain function and can't carry `this`.
// Only one fixture can be served at a time.
std::function<void()>* currentPump = nullptr;
long* currentCount = nullptr;

void TestPump()
{
    // Counted before the callback runs, so onPump sees a count that includes the current pump: 1
    // at the first.
    ++*currentCount;
    if (*currentPump)
        (*currentPump)();
}
}  // namespace

std::string ReadFile(const std::string& path)
{
    // The marker keeps a missing file apart from an empty one, which reads as "".
    if (!std::ifstream(path, std::ios::binary))
        return "<missing>";
    return ReadText(path);
}

void WriteFile(const std::string& path, const std::string& content) { WriteText(path, content); }

void WritePgm(const std::string& path, int width, int height, const std::function<unsigned char(int row, int col)>& grey)
{
    // One byte per pixel follows the header, row by row: a 2 × 3 picture is 11 header bytes and 6
    // pixels, 17 in all.
    std::string content = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            content += static_cast<char>(grey(row, col));
    WriteFile(path, content);
}

// Call this before opening the dialog, because the opening call doesn't return until the dialog
// closes. The returned pointer dangles once the dialog has been handled.
QTimer* WithOpenDialog(const std::function<void(ParametersDialog&)>& act)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto* dialog = dynamic_cast<ParametersDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped first, so an event loop run by `act` can't enter this handler again. Deletion is
        // deferred because the running lambda belongs to the timer's connection.
        poll->stop();
        poll->deleteLater();
        act(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    poll->start(10);
    return poll;
}

void AcceptNextParameters(const Parameters& p)
{
    // `p` is captured by reference, so the dialog must be handled before this function returns.
    // Should accept() be refused, the expectation prints the dialog's message.
    WithOpenDialog([&p](ParametersDialog& dialog) {
        dialog.ShowParameters(p);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.Message().toStdString();
    });
    Form1->EditParameters();
    EXPECT_EQ(Form1->NextParameters(), p);
}

void MakeUnitPrefer(KORVEL& net, int row, int col, int k)
{
    net.PaintInput(net.RetinalCentre(row), net.RetinalCentre(col), AngleOfTestIndex(k));
    // With weights w = r · 0.4 / Σr², the response Σw·r is 0.4 whatever the spot's size.
    // Activities 1, 0.5 and 0.5 give a sum of 1.5 and weights of about 0.267, 0.133 and 0.133, and
    // 0.267 + 0.067 + 0.067 = 0.4. The sum must be complete before the first weight is set, hence
    // two passes.
    double sum = 0;
    for (int i = net.AffFirst(row); i <= net.AffLast(row); ++i)
        for (int j = net.AffFirst(col); j <= net.AffLast(col); ++j)
            sum += static_cast<double>(net.RetinaLeft[i][j]) * net.RetinaLeft[i][j];
    for (int i = net.AffFirst(row); i <= net.AffLast(row); ++i)
        for (int j = net.AffFirst(col); j <= net.AffLast(col); ++j)
            net.AffLeft[row][col][i][j] = static_cast<float>(net.RetinaLeft[i][j] * 0.4 / sum);
}

void ExpectSelectivityBlock(const std::vector<std::string>& lines, std::size_t first)
{
    // The assertions guard the indexing below; a failed one leaves only this function, not the
    // calling test.
    ASSERT_GE(lines.size(), first + 37);
    EXPECT_EQ(lines[first], "Selectivity testing");
    for (std::size_t i = first + 1; i <= first + 36; ++i) {
        const std::string& line = lines[i];
        // 36 fields of 6 characters make 216, the last field's trailing blank included.
        ASSERT_EQ(line.size(), 36u * 6) << "line " << i << ": " << line;
        for (std::size_t f = 0; f < 36; ++f) {
            const std::string field = line.substr(6 * f, 6);
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(field[0])) && field[1] == '.' &&
                        std::isdigit(static_cast<unsigned char>(field[2])) &&
                        std::isdigit(static_cast<unsigned char>(field[3])) &&
                        std::isdigit(static_cast<unsigned char>(field[4])) && field[5] == ' ')
                << "line " << i << " field " << f << ": \"" << field << "\"";
        }
    }
}

int CountBlocks(const std::string& log)
{
    int blocks = 0;
    for (const std::string& line : Lines(log))
        blocks += line == "Selectivity testing";
    return blocks;
}

std::vector<std::string> IterationLines(const std::string& log)
{
    std::vector<std::string> steps;
    for (const std::string& line : Lines(log))
        if (line.rfind("step[", 0) == 0)
            steps.push_back(line);
    return steps;
}

std::vector<std::vector<float>> LogMaps(const std::string& log)
{
    // Fields are matched as printed text, because parsing would lose digits: "0.131" stands for k
    // = 1, whose float is nearer 0.1309. Neighbouring angles differ by about 0.13, so no two print
    // alike.
    std::vector<std::string> printed;
    for (int k = 0; k < 24; ++k) {
        char field[16];
        std::snprintf(field, sizeof field, "%5.3f", static_cast<double>(AngleOfTestIndex(k)));
        printed.push_back(field);
    }
    std::vector<std::vector<float>> maps;
    const std::vector<std::string> lines = Lines(log);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != "Selectivity testing")
            continue;
        std::vector<float> map;
        // A log cut off inside a block yields a shorter map rather than a read past the end; a
        // full one has 36 · 36 = 1296 entries.
        for (std::size_t row = i + 1; row <= i + 36 && row < lines.size(); ++row) {
            std::istringstream fields(lines[row]);
            for (std::string field; fields >> field;) {
                const auto k = std::find(printed.begin(), printed.end(), field) - printed.begin();
                if (k == 24)
                    ADD_FAILURE() << "\"" << field << "\" is no test angle";
                // An unknown field has k = 24, which the remainder turns into 0, so the map keeps
                // its shape after the failure is recorded.
                map.push_back(AngleOfTestIndex(static_cast<int>(k % 24)));
            }
        }
        maps.push_back(map);
    }
    return maps;
}

void PressKey(QKeyCombination key)
{
    ASSERT_NE(Form1, nullptr);
    Form1->activateWindow();
    // Activation arrives as an event, so it has to be processed before the check.
    ProcessPendingEvents();
    ASSERT_EQ(QApplication::activeWindow(), Form1) << "the window must be active to take the key";
    QTest::keyClick(Form1, key.key(), key.keyboardModifiers());
}

bool WithPictureMenu(ImageControl* picture, const std::function<void(QMenu& menu)>& act)
{
    bool opened = false;
    // The menu runs an event loop of its own: act from inside it, once the menu is up.
    // The timer goes with this call, should no menu open.
    QTimer inMenu;
    inMenu.setSingleShot(true);
    QObject::connect(&inMenu, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            inMenu.start(0);  // not up yet
            return;
        }
        opened = true;
        act(*menu);
        // `act` may already have closed the menu, so it is touched only if it is still the active
        // popup.
        if (QApplication::activePopupWidget() == menu)
            menu->close();
    });
    inMenu.start(0);
    const QPoint at(picture->width() / 2, picture->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, picture->mapToGlobal(at));
    // Returns only after the menu's own loop has ended, so `opened` is settled by then.
    QApplication::sendEvent(picture, &event);
    return opened;
}

std::vector<std::string> PickFromPictureMenu(ImageControl* picture, const QString& entry)
{
    std::vector<std::string> entries;
    bool picked = false;
    const bool opened = WithPictureMenu(picture, [&](QMenu& menu) {
        for (QAction* action : menu.actions()) {
            entries.push_back(action->text().toStdString());
            // Only the first of several equal entries is picked, and the loop runs on so that the
            // returned list is complete.
            if (action->text() == entry && !picked) {
                picked = true;
                menu.setActiveAction(action);
                QTest::keyClick(&menu, Qt::Key_Return);
            }
        }
    });
    EXPECT_TRUE(opened) << "no menu opened";
    EXPECT_TRUE(picked) << "no menu entry " << entry.toStdString();
    return entries;
}

std::vector<std::string> DirectoryEntries()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order.
    std::sort(names.begin(), names.end());
    return names;
}

// The old count is read in the initialiser, before the body changes it, so nested objects restore
// correctly.
OneComputeThread::OneComputeThread() : previous_(ComputeThreads()) { SetComputeThreads(1); }
OneComputeThread::~OneComputeThread() { SetComputeThreads(previous_); }

void WindowTestBase::SetUp()
{
    previousDirectory_ = std::filesystem::current_path();
    scratch_ = std::make_unique<TemporaryDirectory>();
    std::filesystem::current_path(scratch_->Path());
    previousNetworkHook_ = NewNetworkHook;
    currentPump = &onPump;
    currentCount = &pumps;
    // Installed after both pointers are set, as TestPump dereferences them unchecked.
    InstallMessagePump(TestPump);
    SetMessageRecorder([this](const std::string& text) { messages.push_back(text); });
    SetFileChooser([this](const FileRequest& request) {
        fileRequests.push_back(request);
        return chosenFile;
    });
}

void WindowTestBase::TearDown()
{
    // Cleared first, so that pumps during the window's destruction can't call back into the
    // finished test. The window goes while the recorders still point to a live fixture.
    onPump = nullptr;
    delete Form1;
    InstallMessagePump(nullptr);
    SetMessageRecorder({});
    SetFileChooser({});
    OpenFileHook = std::fopen;
    NewNetworkHook = previousNetworkHook_;
    // Empty if SetUp failed before creating it; there is then no directory to leave.
    if (!scratch_)
        return;
    // Leave the scratch directory before its owner is destroyed.
    std::filesystem::current_path(previousDirectory_);
    scratch_.reset();
}

void WindowTestBase::CreateForm()
{
    // The pointer is dropped here: the window is reached, and deleted in TearDown, through Form1.
    new TForm1;
}

std::string WindowTestBase::RunLog() const
{
    // ReadFile opens the log separately and would miss lines still in this stream's buffer.
    if (LogFile)
        std::fflush(LogFile);
    return ReadFile("log");
}
