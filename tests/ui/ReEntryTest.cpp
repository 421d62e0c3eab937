// Clicks, closes and signals that arrive while a computation runs: Start and Reset do
// nothing, Stop, Show Lat and Log RF work, and a close waits for the computation.
#include <algorithm>
#include <QApplication>
#include <csignal>

#include "ui/EventPump.h"
#include "WindowTesting.h"

using namespace korvel;

namespace {
using ReEntry = WindowTest;

TEST_F(ReEntry, StartAndResetDuringTrainingAreDisabledAndIgnored)
{
    KORVEL* const network = Model;
    int attempts = 0;
    onPump = [&] {
        if (Model->StepCount == 1 && attempts == 0) {
            ++attempts;
            EXPECT_FALSE(Form1->Start->isEnabled());
            EXPECT_FALSE(Form1->Reset->isEnabled());
            EXPECT_TRUE(Form1->Stop->isEnabled());
            // Neither the buttons nor the handlers themselves start anything.
            Form1->Start->click();
            Form1->StartClick(Form1->Start);
            Form1->Reset->click();
            Form1->ResetClick(Form1->Reset);
            EXPECT_EQ(Model, network);
        }
        if (Model->StepCount >= 2)
            Form1->Stop->click();
    };
    Form1->Start->click();
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(Model, network);
    EXPECT_EQ(Model->StepCount, 2);
    const std::string log = RunLog();
    EXPECT_EQ(CountBlocks(log), 2) << "no nested loop measured a map of its own";
    EXPECT_EQ(IterationLines(log), (std::vector<std::string>{"step[0] started", "step[1] started"}));
    EXPECT_TRUE(Form1->Start->isEnabled());
    EXPECT_TRUE(Form1->Reset->isEnabled());
}

TEST_F(ReEntry, ShowLatAndLogRfWorkDuringTraining)
{
    bool done = false;
    onPump = [&] {
        if (!done && Model->StepCount == 0 && Form1->Computing()) {
            done = true;
            Form1->ShowLat->click();
            Form1->Button1->click();
            EXPECT_EQ(Form1->Map->Pixel(180, 180), Colour::Red);
            EXPECT_NE(ReadFile("rf-l.log"), "<missing>");
            EXPECT_NE(ReadFile("rf-r.log"), "<missing>");
        }
        if (Model->StepCount >= 1)
            Form1->Stop->click();
    };
    Form1->Start->click();
    EXPECT_TRUE(done);
    EXPECT_TRUE(messages.empty());
}

using ReEntryAtStartUp = WindowTestBase;

TEST_F(ReEntryAtStartUp, ClicksDuringTheFirstResetAreIgnored)
{
    const OneComputeThread reference;
    int attempts = 0;
    onPump = [&] {
        if (Form1 && attempts < 2 && (pumps == 100 || pumps == 6000)) {  // construction, then map
            ++attempts;
            Form1->Reset->click();
            Form1->ResetClick(Form1->Reset);
            Form1->Start->click();
            Form1->StartClick(Form1->Start);
        }
    };
    CreateForm();
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(pumps, 5184 + 1 + 1296 * 26) << "one network constructed and measured once";
    const std::string log = RunLog();
    EXPECT_EQ(Lines(log).size(), 37u);
    EXPECT_EQ(Model->StepCount, 0);
}

// A close during a computation: what is left once it has been carried out.
class DeferredClose : public WindowTestBase {
protected:
    // Lets the deferred close run, as the event loop would, then ends the program's
    // window as the application entry does.
    void FinishClose()
    {
        ProcessPendingEvents();
        EXPECT_FALSE(Form1->isVisible()) << "the window closed";
        delete Form1;
        EXPECT_EQ(Model, nullptr);
        EXPECT_EQ(LogFile, nullptr);
    }
};

TEST_F(DeferredClose, TerminationSignalWhileAPictureMenuIsOpenClosesItAndTheProgram)
{
    CreateForm();
    bool tried = false;
    bool opened = false;
    bool menuClosed = false;
    onPump = [&] {
        if (tried || Model->StepCount != 0 || !Form1->Computing())
            return;
        tried = true;
        // The signal arrives while the menu waits for the user.
        opened = WithPictureMenu(Form1->Map, [&](QMenu& menu) {
            std::raise(SIGTERM);
            // The signal reaches the window through the event loop, and the close then
            // takes the menu down: give both the turns of the loop they need.
            for (int turn = 0; turn < 50 && menu.isVisible(); ++turn)
                QCoreApplication::processEvents();
            menuClosed = !menu.isVisible() && QApplication::activePopupWidget() == nullptr;
        });
    };
    Form1->Start->click();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(menuClosed) << "the close took the menu with it";
    EXPECT_TRUE(fileRequests.empty());
    EXPECT_EQ(Model->StepCount, 1);
    FinishClose();
}

struct SignalCase {
    const char* name;
    int signal;
};

class IdleSignal : public WindowTestBase, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(IdleSignal, ClosesTheWindowAtOnce)
{
    CreateForm();
    std::raise(GetParam().signal);
    ProcessPendingEvents();
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_FALSE(Form1->CloseDeferred());
    delete Form1;
    EXPECT_EQ(Lines(ReadFile("log")).size(), 37u) << "the run log was closed whole";
}

INSTANTIATE_TEST_SUITE_P(Signals, IdleSignal,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT}, SignalCase{"SIGTERM", SIGTERM}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });
// The two ways a close arrives: the close box, and SIGTERM (a logout, a kill).
struct CloseCase {
    const char* name;
    void (*request)();
};

void CloseBox() { EXPECT_FALSE(Form1->close()); }
void Terminate()
{
    std::raise(SIGTERM);
    ProcessPendingEvents();
}

class DeferredCloseBy : public DeferredClose, public ::testing::WithParamInterface<CloseCase> {
protected:
    // Whether Map shows a measurement under way: cleared, its first cell painted, its
    // last not yet.
    static bool MeasuringMap()
    {
        return Form1->Map->Pixel(0, 0) != Colour::White && Form1->Map->Pixel(350, 350) == Colour::White;
    }
    // Saves the current network for the load cases, and puts a second network in its
    // place, so that a load has something to replace.
    void SaveAndReset()
    {
        chosenFile = "net.korvel";
        Form1->SaveSnapshot(Form1);
        ASSERT_EQ(ReadFile("net.korvel").size(), 9494512u);
        Form1->Reset->click();
    }
};

TEST_P(DeferredCloseBy, DuringTrainingTheIterationEndsAndTheClosingMeasurementIsSkipped)
{
    CreateForm();
    bool asked = false;
    std::vector<float> firstInput;  // the retina as the first iteration left it
    onPump = [&] {
        if (Model && Model->StepCount == 1 && firstInput.empty())
            firstInput.assign(&Model->RetinaLeft[0][0], &Model->RetinaLeft[0][0] + KORVEL::R * KORVEL::R);
        // In the second iteration: its step is shown, its input painted, and it has not completed.
        if (!asked && Model->StepCount == 1 && Form1->sb->PanelText(0) == QStringLiteral("#step: 1") &&
            !std::equal(firstInput.begin(), firstInput.end(), &Model->RetinaLeft[0][0])) {
            asked = true;
            GetParam().request();
            EXPECT_TRUE(Form1->isVisible());
            EXPECT_TRUE(Form1->CloseDeferred());
        }
        ASSERT_NE(Model, nullptr) << "the network stays while it is in use";
    };
    Form1->Start->click();
    EXPECT_TRUE(asked);
    EXPECT_EQ(Model->StepCount, 2) << "the iteration in progress completed";
    // Until the close is carried out, nothing new starts.
    EXPECT_FALSE(Form1->Start->isEnabled());
    EXPECT_FALSE(Form1->Reset->isEnabled());
    Form1->StartClick(Form1->Start);
    Form1->ResetClick(Form1->Reset);
    EXPECT_EQ(Model->StepCount, 2);
    FinishClose();
    const std::string log = ReadFile("log");
    EXPECT_EQ(CountBlocks(log), 1);
    EXPECT_EQ(IterationLines(log), (std::vector<std::string>{"step[0] started", "step[1] started"}));
    EXPECT_TRUE(log.size() >= 16 && log.compare(log.size() - 16, 16, "step[1] started\n") == 0) << log;
}

TEST_P(DeferredCloseBy, DuringTheFirstMapTheCurrentUnitFinishesAndNoPartialBlockIsWritten)
{
    onPump = [&] {
        if (Form1 && !Form1->CloseDeferred() && Form1->Map->Pixel(0, 0) != Colour::White)
            GetParam().request();
    };
    CreateForm();
    ASSERT_TRUE(Form1->CloseDeferred());
    EXPECT_NE(Form1->Map->Pixel(0, 0), Colour::White) << "the first unit was painted";
    EXPECT_EQ(Form1->Map->Pixel(350, 350), Colour::White) << "the measurement stopped early";
    EXPECT_EQ(Form1->FirstMap->Pixel(0, 0), Colour::White) << "no copy of a partial map";
    FinishClose();
    EXPECT_EQ(ReadFile("log"), "");
}

TEST_P(DeferredCloseBy, DuringConstructionTheNetworkIsFinishedAndNothingMoreIsDone)
{
    const OneComputeThread reference;
    onPump = [&] {
        if (Form1 && pumps == 10)
            GetParam().request();
    };
    CreateForm();
    EXPECT_TRUE(Form1->CloseDeferred());
    EXPECT_NE(Model, nullptr);
    EXPECT_EQ(LogFile, nullptr);
    EXPECT_EQ(pumps, 5184) << "no pump after the construction";
    FinishClose();
    EXPECT_EQ(ReadFile("log"), "<missing>");
}

TEST_P(DeferredCloseBy, DuringTheClosingMeasurementTheCurrentUnitFinishesAndNoPartialBlockIsWritten)
{
    CreateForm();
    onPump = [&] {
        if (Model->StepCount >= 1)
            Form1->Stop->click();
        if (StopFlag && !Form1->CloseDeferred() && MeasuringMap())
            GetParam().request();
    };
    Form1->Start->click();
    ASSERT_TRUE(Form1->CloseDeferred());
    EXPECT_EQ(Form1->Map->Pixel(350, 350), Colour::White) << "the measurement stopped early";
    EXPECT_EQ(Model->StepCount, 1);
    FinishClose();
    const std::string log = ReadFile("log");
    EXPECT_EQ(CountBlocks(log), 1);
    EXPECT_EQ(Lines(log).size(), 38u) << "the first block and the iteration line, whole";
}

TEST_P(DeferredCloseBy, DuringTheConstructionOfALoadedNetworkNothingIsLoaded)
{
    CreateForm();
    SaveAndReset();
    const std::string log = RunLog();
    const QImage firstMap = PictureOf(Form1->FirstMap);
    onPump = [&] {
        if (!Model && !Form1->CloseDeferred())
            GetParam().request();
    };
    Form1->LoadSnapshot(Form1);
    ASSERT_TRUE(Form1->CloseDeferred());
    EXPECT_EQ(LogFile, nullptr);
    EXPECT_EQ(Model->StepCount, 0);
    EXPECT_EQ(PictureOf(Form1->FirstMap), firstMap);
    FinishClose();
    EXPECT_EQ(ReadFile("log"), log) << "the run log of the replaced network, closed whole";
}

TEST_P(DeferredCloseBy, DuringTheMeasurementOfALoadedNetworkNoPartialBlockIsWritten)
{
    CreateForm();
    SaveAndReset();
    onPump = [&] {
        if (Model && LogFile && !Form1->CloseDeferred() && MeasuringMap())
            GetParam().request();
    };
    Form1->LoadSnapshot(Form1);
    ASSERT_TRUE(Form1->CloseDeferred());
    FinishClose();
    EXPECT_EQ(ReadFile("log"), "") << "a new run log, with no partial block";
}

INSTANTIATE_TEST_SUITE_P(Closes, DeferredCloseBy,
                         ::testing::Values(CloseCase{"CloseBox", CloseBox}, CloseCase{"SIGTERM", Terminate}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });
}  // namespace
