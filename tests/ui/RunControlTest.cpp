// Reset, Start and Stop: the step shown in the status bar, the run log's sequence of
// records, seeding, and a window without a network.
#include <climits>
#include <cstring>
#include <new>
#include <sys/resource.h>

#include "WindowTesting.h"
#include "model/Random.h"

using namespace korvel;

namespace {
// Clicks Stop from inside the training once `steps` iterations have completed.
std::function<void()> StopAfter(int steps)
{
    return [steps] {
        if (Model && Model->StepCount >= steps)
            Form1->Stop->click();
    };
}

using RunControl = WindowTest;

TEST_F(RunControl, FirstIterationShowsStepZeroAndWritesStepZero)
{
    std::vector<QString> shownDuringFirstIteration;
    onPump = [&] {
        if (Model->StepCount == 0 && Form1->Computing() && !Form1->sb->PanelText(0).isEmpty())
            shownDuringFirstIteration.push_back(Form1->sb->PanelText(0));
        StopAfter(1)();
    };
    Form1->Start->click();
    ASSERT_FALSE(shownDuringFirstIteration.empty());
    for (const QString& text : shownDuringFirstIteration)
        EXPECT_EQ(text, QStringLiteral("#step: 0"));
    EXPECT_EQ(Model->StepCount, 1);
    EXPECT_EQ(IterationLines(RunLog()), std::vector<std::string>{"step[0] started"});
}

struct StepsCase {
    int steps;
    const char* shown;
};

class RunControlSteps : public WindowTestBase, public ::testing::WithParamInterface<StepsCase> {
protected:
    void SetUp() override
    {
        WindowTestBase::SetUp();
        CreateForm();
    }
};

// During an iteration the panel shows the step it trains from; once training stops, the
// step the weights reached, as the inspector and the grid do.
TEST_P(RunControlSteps, AfterKIterationsPanelShowsK)
{
    onPump = StopAfter(GetParam().steps);
    Form1->Start->click();
    EXPECT_EQ(Model->StepCount, GetParam().steps);
    EXPECT_EQ(Form1->sb->PanelText(0).toStdString(), GetParam().shown);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(Form1->sb->PanelText(i), QString());
}

INSTANTIATE_TEST_SUITE_P(Steps, RunControlSteps, ::testing::Values(StepsCase{1, "#step: 1"}, StepsCase{3, "#step: 3"}));

TEST_F(RunControl, RunLogHoldsBlockStepsBlockAndNumberingGoesOnAcrossStopAndStart)
{
    {
        const std::vector<std::string> lines = Lines(RunLog());
        ASSERT_EQ(lines.size(), 37u) << "after Reset: one block";
        ExpectSelectivityBlock(lines, 0);
    }
    onPump = StopAfter(2);
    Form1->Start->click();
    onPump = StopAfter(3);
    Form1->Start->click();

    const std::vector<std::string> lines = Lines(RunLog());
    ASSERT_EQ(lines.size(), 37u + 2 + 37 + 1 + 37);
    ExpectSelectivityBlock(lines, 0);
    EXPECT_EQ(lines[37], "step[0] started");
    EXPECT_EQ(lines[38], "step[1] started");
    ExpectSelectivityBlock(lines, 39);
    EXPECT_EQ(lines[76], "step[2] started");
    ExpectSelectivityBlock(lines, 77);
    EXPECT_EQ(Model->StepCount, 3);
}

TEST_F(RunControl, StopDuringTheMeasurementOnlySetsTheFlag)
{
    onPump = [] {
        if (Model->StepCount >= 1)
            Form1->Stop->click();  // also during the closing measurement
    };
    Form1->Start->click();
    const std::vector<std::string> lines = Lines(RunLog());
    ASSERT_EQ(lines.size(), 37u + 1 + 37);
    ExpectSelectivityBlock(lines, 38);
}

TEST_F(RunControl, ResetStartsANewRunLogAndANewNetworkWithoutReseeding)
{
    onPump = StopAfter(2);
    Form1->Start->click();
    ASSERT_EQ(CountBlocks(RunLog()), 2);
    std::vector<float> oldWeights(&Model->AffLeft[20][20][0][0], &Model->AffLeft[20][20][0][0] + 24 * 24);

    onPump = nullptr;
    Form1->Reset->click();
    const std::string log = RunLog();
    const std::vector<std::string> lines = Lines(log);
    ASSERT_EQ(lines.size(), 37u);
    ExpectSelectivityBlock(lines, 0);
    EXPECT_EQ(Model->StepCount, 0);
    EXPECT_EQ(Model->LogStream, LogFile);
    // Reset shows the new network's step.
    EXPECT_EQ(Form1->sb->PanelText(0), QStringLiteral("#step: 0"));
    std::vector<float> newWeights(&Model->AffLeft[20][20][0][0], &Model->AffLeft[20][20][0][0] + 24 * 24);
    EXPECT_NE(newWeights, oldWeights);
}

TEST_F(RunControl, StopWhileIdleChangesNothingAndTheNextStartTrains)
{
    const std::string log = RunLog();
    const QImage map = PictureOf(Form1->Map);
    Form1->Stop->click();
    EXPECT_TRUE(StopFlag);
    EXPECT_EQ(RunLog(), log);
    EXPECT_EQ(PictureOf(Form1->Map), map);
    EXPECT_EQ(Form1->sb->PanelText(0), QStringLiteral("#step: 0"));
    EXPECT_EQ(Model->StepCount, 0);

    onPump = StopAfter(1);
    Form1->Start->click();
    EXPECT_EQ(Model->StepCount, 1);
    EXPECT_EQ(CountBlocks(RunLog()), 2);
}

TEST_F(RunControl, StartPumpsThreeTimesPerIterationBesidesTheResponses)
{
    // Count the pumps of the training loop alone: Stop before the first iteration ends.
    const OneComputeThread reference;
    long pumpsAtStop = -1;
    onPump = [&] {
        if (Model->StepCount >= 1 && pumpsAtStop < 0) {
            Form1->Stop->click();
            pumpsAtStop = pumps;
        }
    };
    const long before = pumps;
    Form1->Start->click();
    // Three pumps of the loop, and one per unit response: 4 passes of 5184 units.
    EXPECT_EQ(pumpsAtStop - before, 3 + 4 * 5184);
}

TEST_F(RunControl, TrainingEndsAtTheLargestStepCount)
{
    // As a loaded snapshot may have it.
    Model->StepCount = INT_MAX - 1;
    onPump = [] {
        if (Model->StepCount != INT_MAX - 1 && Model->StepCount != INT_MAX)
            Form1->Stop->click();  // past the largest: stop what would otherwise go on
    };
    Form1->Start->click();
    EXPECT_EQ(Model->StepCount, INT_MAX);
    EXPECT_FALSE(StopFlag) << "the loop ended by itself";
    EXPECT_EQ(IterationLines(RunLog()), std::vector<std::string>{"step[2147483646] started"});
    EXPECT_EQ(CountBlocks(RunLog()), 2);
}

using StartUp = WindowTestBase;

TEST_F(StartUp, SeedPrintedOnStderrReproducesTheFirstNetwork)
{
    testing::internal::CaptureStderr();
    CreateForm();
    const std::string err = testing::internal::GetCapturedStderr();
    unsigned seed = 0;
    ASSERT_EQ(std::sscanf(err.c_str(), "seed %u\n", &seed), 1) << err;
    EXPECT_EQ(err, "seed " + std::to_string(seed) + "\n");

    RandomSeed(seed);
    auto* again = new KORVEL;
    ASSERT_EQ(again->AffLeft.Count(), Model->AffLeft.Count());
    EXPECT_EQ(std::memcmp(again->AffLeft.Data(), Model->AffLeft.Data(), again->AffLeft.Count() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(again->Lateral.Data(), Model->Lateral.Data(), again->Lateral.Count() * sizeof(float)), 0);
    delete again;
}

TEST_F(StartUp, ResetPumpsOncePerUnitWhileConstructingAndOnceBeforeTheMap)
{
    const OneComputeThread reference;
    CreateForm();
    // 5184 units constructed, one pump before the map, and 26 per measured unit: before,
    // after, and one per response to each of the 24 test angles.
    EXPECT_EQ(pumps, 5184 + 1 + 1296 * 26);
}

using NoNetwork = WindowTest;

std::unique_ptr<KORVEL> NoRoomForANetwork(const korvel::Parameters&) { throw std::bad_alloc(); }

TEST_F(NoNetwork, StartShowLatAndLogRfDoNothing)
{
    // A Reset whose network cannot be allocated leaves the window without one.
    const korvel::NetworkFactory allocate = NewNetworkHook;
    NewNetworkHook = NoRoomForANetwork;
    Form1->Reset->click();
    NewNetworkHook = allocate;
    ASSERT_EQ(Model, nullptr);
    messages.clear();
    const QImage map = PictureOf(Form1->Map);
    const std::string log = RunLog();
    const long before = pumps;
    Form1->Start->click();
    Form1->ShowLat->click();
    Form1->Button1->click();
    EXPECT_EQ(pumps, before);
    EXPECT_EQ(RunLog(), log);
    EXPECT_EQ(PictureOf(Form1->Map), map);
    EXPECT_EQ(ReadFile("rf-l.log"), "<missing>");
    EXPECT_EQ(ReadFile("rf-r.log"), "<missing>");
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(Form1->Start->isEnabled());
}

// Whether AddressSanitizer is built in: it reserves its shadow memory as address space
// and ends the process when a mapping fails, so an address-space limit cannot stand for a
// shortage of memory there (the allocation seam below stands for it in every build).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool AddressSanitizer = true;
#else
constexpr bool AddressSanitizer = false;
#endif
#else
constexpr bool AddressSanitizer = false;
#endif

TEST_F(NoNetwork, FailedAllocationIsShownAndLeavesNoNetworkAndNoRunLog)
{
    if (AddressSanitizer)
        GTEST_SKIP() << "an address-space limit ends a process under AddressSanitizer";
    // Leave the process less address space than it has now: freeing the old network and
    // allocating a new one of the same size cannot fit.
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &original), 0);
    long pages = 0;
    {
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        ASSERT_NE(statm, nullptr);
        ASSERT_EQ(std::fscanf(statm, "%ld", &pages), 1);
        std::fclose(statm);
    }
    const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    rlimit tight = original;
    tight.rlim_cur = now - 64 * 1024 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    Form1->Reset->click();
    ASSERT_EQ(setrlimit(RLIMIT_AS, &original), 0);

    EXPECT_EQ(messages, std::vector<std::string>{"Out of memory"});
    EXPECT_EQ(Model, nullptr);
    EXPECT_EQ(LogFile, nullptr);
    EXPECT_TRUE(Form1->Reset->isEnabled());
    Form1->Start->click();
    Form1->ShowLat->click();
    Form1->Button1->click();
    EXPECT_EQ(ReadFile("rf-l.log"), "<missing>");

    Form1->Reset->click();
    ASSERT_NE(Model, nullptr);
    EXPECT_EQ(Lines(RunLog()).size(), 37u);
}
struct AllocationCase {
    const char* name;
    std::function<void()> replaceNetwork;  // what asks for a new network
};

TEST_F(NoNetwork, NetworkThatCannotBeAllocatedIsShownAndTheWindowStaysUsable)
{
    chosenFile = "net.korvel";
    Form1->SaveSnapshot(Form1);  // a sound file for Ctrl+O to load
    ASSERT_TRUE(messages.empty());
    const AllocationCase cases[] = {
        {"Reset", [] { Form1->Reset->click(); }},
        {"Ctrl+O", [] { PressKey(Qt::CTRL | Qt::Key_O); }},
    };
    const korvel::NetworkFactory allocate = NewNetworkHook;
    for (const AllocationCase& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        fileRequests.clear();
        const std::string log = ReadFile("log");
        NewNetworkHook = NoRoomForANetwork;
        c.replaceNetwork();
        NewNetworkHook = allocate;
        EXPECT_EQ(messages, std::vector<std::string>{"Out of memory"});
        EXPECT_EQ(Model, nullptr);
        EXPECT_EQ(LogFile, nullptr);
        EXPECT_EQ(ReadFile("log"), log) << "the old run log was closed whole, and no new one made";
        EXPECT_TRUE(Form1->Reset->isEnabled());
        EXPECT_TRUE(Form1->Start->isEnabled());

        // Nothing to work on: Start, Show Lat, Log RF and Ctrl+S do nothing.
        const QImage map = PictureOf(Form1->Map);
        const long before = pumps;
        const std::size_t asked = fileRequests.size();
        Form1->Start->click();
        Form1->ShowLat->click();
        Form1->Button1->click();
        PressKey(Qt::CTRL | Qt::Key_S);
        EXPECT_EQ(pumps, before);
        EXPECT_EQ(PictureOf(Form1->Map), map);
        EXPECT_EQ(ReadFile("rf-l.log"), "<missing>");
        EXPECT_EQ(fileRequests.size(), asked);
        EXPECT_EQ(messages.size(), 1u);

        // Trying again, with room, works.
        c.replaceNetwork();
        ASSERT_NE(Model, nullptr);
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_EQ(Lines(RunLog()).size(), 37u);
        EXPECT_EQ(PictureOf(Form1->FirstMap), PictureOf(Form1->Map));
    }
}
}  // namespace
