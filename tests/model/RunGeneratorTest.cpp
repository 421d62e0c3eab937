// Each run owns its generator state: runs that take turns draw what each would draw
// alone, a snapshot holds its own run's state, and a lone run draws from the one
// generator as RandomSeed and SetRandomState leave it. The runs here hold copies of the
// shared network, whose construction draws nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "model/Random.h"
#include "model/Run.h"
#include "model/Snapshot.h"
#include "support/TemporaryDirectory.h"
#include "support/TestSupport.h"
#include "support/TextFiles.h"

using namespace korvel;
using namespace korveltest;

namespace {

std::unique_ptr<KORVEL> CopyOfSharedNetwork(const korvel::Parameters&) { return std::make_unique<KORVEL>(Network()); }

struct Spot {
    float angle;
    int row, col;
};

// The spot a presentation paints when the generator stands at `state`: an angle from one
// uniform draw times π, then a row and a column, each a draw modulo 24.
Spot SpotDrawnFrom(std::uint32_t state)
{
    const std::uint32_t s1 = LcgNext(state), s2 = LcgNext(s1), s3 = LcgNext(s2);
    return {static_cast<float>(LcgValue(s1) / 32767.0 * std::numbers::pi), LcgValue(s2) % 24, LcgValue(s3) % 24};
}

// The retina cell that holds the spot's largest value: its centre.
std::pair<int, int> BrightestCell(const KORVEL& net)
{
    int row = 0, col = 0;
    for (int i = 0; i < KORVEL::R; ++i)
        for (int j = 0; j < KORVEL::R; ++j)
            if (net.RetinaLeft[i][j] > net.RetinaLeft[row][col])
                row = i, col = j;
    return {row, col};
}

// The shared network is built first: building it draws from the generator.
class RunGenerator : public testing::Test {
protected:
    void SetUp() override { Network(); }
};

}  // namespace

// Two runs present in turn, in several orders; after each presentation the run's state has
// moved on by its own three draws only, and the spot's centre is the one those draws give.
TEST_F(RunGenerator, RunsTakingTurnsEachDrawFromTheirOwnState)
{
    struct Case {
        const char* order;  // 'a': run A presents, 'b': run B presents
    };
    const Case cases[] = {{"ab"}, {"aab"}, {"abba"}, {"bbbaab"}, {"aaaa"}};
    const std::uint32_t seeds[2] = {11, 22};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        korvel::Run runs[2];
        runs[0].StartFromSeed(seeds[0], CopyOfSharedNetwork);
        runs[1].StartFromSeed(seeds[1], CopyOfSharedNetwork);
        int presented[2] = {0, 0};
        for (const char* op = c.order; *op; ++op) {
            const int which = *op - 'a';
            korvel::Run& run = runs[which];
            const std::uint32_t before = StateAfter(seeds[which], 3 * presented[which]);
            ASSERT_EQ(run.GeneratorState(), before);
            run.PresentRandomInput();
            ++presented[which];
            EXPECT_EQ(run.GeneratorState(), StateAfter(before, 3));
            const Spot spot = SpotDrawnFrom(before);
            EXPECT_EQ(BrightestCell(run.Weights()), std::make_pair(spot.row, spot.col));
            const int other = 1 - which;
            EXPECT_EQ(runs[other].GeneratorState(), StateAfter(seeds[other], 3 * presented[other]));
        }
    }
}

// With one run, the run's state is the one generator's: RandomSeed and SetRandomState
// between its operations decide its next draws, as in a window's or trainer's process.
TEST_F(RunGenerator, ALoneRunDrawsFromTheGeneratorAsItStands)
{
    korvel::Run run;
    RandomSeed(5);
    run.StartNew(CopyOfSharedNetwork);
    EXPECT_EQ(run.GeneratorState(), 5u);
    run.PresentRandomInput();
    EXPECT_EQ(RandomState(), StateAfter(5, 3));
    EXPECT_EQ(run.GeneratorState(), StateAfter(5, 3));

    SetRandomState(77);
    EXPECT_EQ(run.GeneratorState(), 77u);
    run.PresentRandomInput();
    EXPECT_EQ(RandomState(), StateAfter(77, 3));
    const Spot spot = SpotDrawnFrom(77);
    EXPECT_EQ(BrightestCell(run.Weights()), std::make_pair(spot.row, spot.col));
}

// A run that goes away leaves the generator where it stood; the next run, new, goes on
// from there.
TEST_F(RunGenerator, TheNextRunGoesOnFromTheStateALastRunLeft)
{
    std::uint32_t left = 0;
    {
        korvel::Run first;
        first.StartFromSeed(11, CopyOfSharedNetwork);
        first.PresentRandomInput();
        left = first.GeneratorState();
    }
    ASSERT_EQ(left, StateAfter(11, 3));
    EXPECT_EQ(RandomState(), left);
    korvel::Run next;
    next.StartNew(CopyOfSharedNetwork);
    next.PresentRandomInput();
    EXPECT_EQ(next.GeneratorState(), StateAfter(left, 3));
}

// A snapshot holds its own run's state (bytes 56 … 59, little-endian), not the state of
// the run that drew last; restoring it into another run gives that run the state.
TEST_F(RunGenerator, SnapshotsSaveAndRestoreTheRunsOwnState)
{
    const TemporaryDirectory dir;
    const std::string path = (dir.Path() / "a.korvel").string();
    korvel::Run a, b;
    a.StartFromSeed(11, CopyOfSharedNetwork);
    a.MeasureMap();  // the first map a snapshot needs
    a.PresentRandomInput();
    b.StartFromSeed(22, CopyOfSharedNetwork);
    b.PresentRandomInput();
    b.PresentRandomInput();

    std::string error;
    ASSERT_TRUE(a.Save(path, error)) << error;
    const std::string bytes = ReadText(path);
    ASSERT_GE(bytes.size(), 60u);
    std::uint32_t saved = 0;
    for (int i = 3; i >= 0; --i)
        saved = saved << 8 | static_cast<unsigned char>(bytes[56 + i]);
    EXPECT_EQ(saved, StateAfter(11, 3));
    EXPECT_EQ(b.GeneratorState(), StateAfter(22, 6)) << "saving another run leaves this one's state alone";

    Snapshot snapshot;
    ASSERT_TRUE(ReadSnapshotFile(path, snapshot, error)) << error;
    b.Restore(snapshot);
    EXPECT_EQ(b.GeneratorState(), StateAfter(11, 3));
    EXPECT_EQ(a.GeneratorState(), StateAfter(11, 3));
    b.PresentRandomInput();
    a.PresentRandomInput();
    EXPECT_EQ(std::memcmp(a.Fields()->RetinaLeft.Data(), b.Fields()->RetinaLeft.Data(), a.Fields()->RetinaLeft.Bytes()), 0);
    EXPECT_EQ(a.GeneratorState(), StateAfter(11, 6));
    EXPECT_EQ(b.GeneratorState(), StateAfter(11, 6));
}

// Two runs trained at once from two threads end exactly as each ends trained alone: their
// trainings take turns whole, each on its own state.
TEST_F(RunGenerator, RunsTrainedFromTwoThreadsEndAsTrainedAlone)
{
    const std::uint32_t seeds[2] = {11, 22};
    const int steps = 2;
    std::uint64_t alone[2];
    std::uint32_t aloneState[2];
    for (int i = 0; i < 2; ++i) {
        korvel::Run run;
        run.StartFromSeed(seeds[i], CopyOfSharedNetwork);
        ASSERT_EQ(run.Train(steps), steps);
        alone[i] = NetworkFingerprint(run.Weights());
        aloneState[i] = run.GeneratorState();
        EXPECT_EQ(aloneState[i], StateAfter(seeds[i], 3 * steps));
    }

    korvel::Run runs[2];
    for (int i = 0; i < 2; ++i)
        runs[i].StartFromSeed(seeds[i], CopyOfSharedNetwork);
    std::thread other([&] { runs[1].Train(steps); });
    runs[0].Train(steps);
    other.join();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("seed " + std::to_string(seeds[i]));
        EXPECT_EQ(NetworkFingerprint(runs[i].Weights()), alone[i]);
        EXPECT_EQ(runs[i].GeneratorState(), aloneState[i]);
    }
}
