// One training iteration: its line in the run log, settling, learning, the step count.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/TestSupport.h"

using namespace korvel;

using namespace korveltest;

namespace {

// Checks that Iterate writes its log line, settles the sheet, learns and then raises StepCount by
// one, in that order. The input is painted beforehand, because an iteration neither draws a new
// one nor changes the retinas. The order is observed from outside: by the log text, by a pump hook
// that notes how far the log had got, and by replaying Settle and Learn by hand and comparing
// network fingerprints. The log stream belongs to the test, which detaches it from the network
// before the stream goes away.
class IterateTest : public ModelTest {};

// WatchLog takes no arguments, so what it reads and records is kept at namespace scope. The test
// must set all three variables before installing the hook.
FILE* watchedLog = nullptr;
long logPositionAtFirstPump = -1;
long pumpsSeen = 0;
void WatchLog()
{
    if (pumpsSeen++ == 0)
        logPositionAtFirstPump = std::ftell(watchedLog);
}

}  // namespace

TEST_F(IterateTest, LinesNameTheStepCountBeforeEachIncrement)
{
    struct Case {
        int startCount, iterations;
        const char* log;
    };
    const Case cases[] = {
        {0, 1, "step[0] started\n"},
        {0, 3, "step[0] started\nstep[1] started\nstep[2] started\n"},
        {41, 2, "step[41] started\nstep[42] started\n"},
        {100000, 1, "step[100000] started\n"},
    };
    WeightsChanged();
    for (const Case& c : cases) {
        // A new stream for each case means that Contents holds the lines of that case alone.
        TemporaryStream log;
        ASSERT_NE(log.Stream(), nullptr);
        net->LogStream = log.Stream();
        net->StepCount = c.startCount;
        for (int i = 0; i < c.iterations; ++i) {
            net->PaintInput(4 + 5 * i, 10, 0.5f * i);
            net->Iterate();
        }
        EXPECT_EQ(log.Contents(), c.log);
        EXPECT_EQ(net->StepCount, c.startCount + c.iterations);
        EXPECT_EQ(net->LogStream, log.Stream()) << "the network neither closes nor replaces the stream";
        net->LogStream = nullptr;
    }
}

TEST_F(IterateTest, WithoutALogStreamTheIterationStillRuns)
{
    WeightsChanged();
    net->PaintInput(12, 12, 0.0f);
    // Unit (36, 36) has its afferent window centred on retina cell (36/3, 36/3) = (12, 12), which
    // is also the centre of the spot, so this weight gets a strong input.
    const float before = net->AffLeft[36][36][12][12];
    net->LogStream = nullptr;
    net->Iterate();
    net->Iterate();
    EXPECT_EQ(net->StepCount, 2);
    EXPECT_NE(net->AffLeft[36][36][12][12], before) << "learning took place";
}

// An iteration is Settle(4) and Learn, both at the step count its line shows, and then
// the increment: replayed here step by step on the same network, and once at the next
// count to show that the count makes a difference.
TEST_F(IterateTest, IterationIsSettleThenLearnAtTheCountOfItsLine)
{
    auto prepare = [](int count) -> KORVEL& {
        KORVEL& fresh = RebuildNetworkFromState(SharedSeed);
        WeightsChanged();
        fresh.PaintInput(9, 15, 1.3f);
        fresh.StepCount = count;
        return fresh;
    };

    KORVEL& iterated = prepare(100);
    TemporaryStream log;
    iterated.LogStream = log.Stream();
    // Read after prepare, so that whatever the rebuild does to the generator is not held against
    // Iterate.
    const std::uint32_t generator = RandomState();
    iterated.Iterate();
    iterated.LogStream = nullptr;
    EXPECT_EQ(log.Contents(), "step[100] started\n");
    EXPECT_EQ(iterated.StepCount, 101);
    EXPECT_EQ(RandomState(), generator) << "an iteration presents no input of its own";
    // The fingerprint must be taken now, because the next prepare rebuilds the same network and
    // iterated would then refer to the new state.
    const std::uint64_t afterIterate = NetworkFingerprint(iterated);

    KORVEL& stepwise = prepare(100);
    stepwise.Settle(4);
    stepwise.Learn();
    // Settle and Learn do not advance the count, so the replay sets by hand what Iterate does
    // last.
    stepwise.StepCount = 101;
    EXPECT_EQ(NetworkFingerprint(stepwise), afterIterate);

    // This run starts at 101 and is not incremented, so it ends with the same StepCount as the
    // other two. A differing fingerprint must then come from the settling and learning themselves,
    // whose rates depend on the count.
    KORVEL& later = prepare(101);
    later.Settle(4);
    later.Learn();
    EXPECT_NE(NetworkFingerprint(later), afterIterate);
}

TEST_F(IterateTest, LineIsWrittenBeforeTheFirstPumpAndEachIterationPumps20736Times)
{
    WeightsChanged();
    TemporaryStream log;
    net->LogStream = log.Stream();
    net->PaintInput(2, 2, 2.0f);
    watchedLog = log.Stream();
    // −1 is no valid position, so the check below also fails if no pump ever arrives.
    logPositionAtFirstPump = -1;
    pumpsSeen = 0;
    InstallMessagePump(WatchLog);
    net->Iterate();
    InstallMessagePump(nullptr);
    // 20736 is 4 · 72 · 72: four settling passes over the 72 × 72 sheet. Learning adds no pumps.
    EXPECT_EQ(pumpsSeen, 20736);
    // The line is 16 characters long, so a position of 16 at the first pump shows that it was
    // written in full before settling began.
    EXPECT_EQ(logPositionAtFirstPump, static_cast<long>(std::strlen("step[0] started\n")));
    net->LogStream = nullptr;
}

TEST_F(IterateTest, IterationLeavesTheRetinasAsTheyWere)
{
    WeightsChanged();
    net->PaintInput(20, 3, 0.7f);
    float retina[24][24];
    std::memcpy(retina, net->RetinaLeft.Data(), sizeof retina);
    net->Iterate();
    EXPECT_EQ(std::memcmp(net->RetinaLeft.Data(), retina, sizeof retina), 0);
    for (int i = 0; i < 24; ++i)
        for (int j = 0; j < 24; ++j)
            ASSERT_EQ(Bits(net->RetinaRight[i][j]), 0u);
}
