// The packed working set (PackedWeights.h): its layout, its way back into the network's
// window stores, and training through korvel::Run on it, held to the reference kernels byte for
// byte on 1, 2 and 3 threads, from fresh and trained states, with weights written from
// outside between iterations and read from inside a pump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "KernelTestSupport.h"
#include "model/MessagePump.h"
#include "model/Parallel.h"
#include "model/Run.h"
#include "model/Snapshot.h"
#include "PackedWeights.h"
#include "ReferenceKernels.h"

using namespace korvel;

namespace kerneltest {
namespace {

constexpr int N = KORVEL::N;
constexpr int R = KORVEL::R;

std::uint32_t Bits(float x)
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

void FillWeights(KORVEL& net, float value)
{
    for (WindowWeights* weights : {&net.AffLeft, &net.AffRight, &net.Lateral})
        std::fill_n(weights->Data(), weights->Count(), value);
}

// Unit (row, col)'s window of `weights`, row after row.
std::vector<float> WindowOf(const WindowWeights& weights, int row, int col)
{
    std::vector<float> window;
    for (int a = weights.Along(row).first; a <= weights.Along(row).last; ++a)
        for (int b = weights.Along(col).first; b <= weights.Along(col).last; ++b)
            window.push_back(weights[row][col][a][b]);
    return window;
}

// With every weight 1: each window position of the default radii appears once as a 1 and
// every other float of the set is +0. The count of positions is worked out by hand: per
// eye, the sum over units of the clipped afferent window's rows × columns (656,100),
// and the lateral windows' (1,048,576).
TEST_F(KernelTest, PackedSetHoldsEachWindowWeightOnceAndPlusZeroElsewhere)
{
    RandomSeed(5);
    auto net = std::make_unique<KORVEL>();
    FillWeights(*net, 1.0f);
    PackedWeights packed;
    packed.Pack(*net);
    long ones = 0, others = 0;
    auto count = [&](const float* block, std::size_t floats) {
        for (std::size_t i = 0; i < floats; ++i) {
            ones += Bits(block[i]) == Bits(1.0f);
            others += Bits(block[i]) != Bits(1.0f) && Bits(block[i]) != 0u;
        }
    };
    for (int row = 0; row < N; ++row)
        for (int col0 = 0; col0 < N; col0 += lanes::GroupUnits) {
            const lanes::Group group{row, col0};
            count(packed.Afferent(0, group), packed.AfferentBlockFloats(row));
            count(packed.Afferent(1, group), packed.AfferentBlockFloats(row));
            count(packed.Lateral(group), packed.LateralBlockFloats(row));
        }
    EXPECT_EQ(ones, 2 * 656100L + 1048576L);
    EXPECT_EQ(others, 0);
    // The blocks tile the set, a slot for each window row inside the source only: per
    // sheet row of 72 units, per eye the 810 afferent rows of 13 lanes over the 72 rows,
    // and the 1024 lateral rows of 15.
    EXPECT_EQ(packed.Floats(), 72u * (2 * 810 * 13 + 1024 * 15));
}

// Where a weight lies in the set, worked out here from the layout's description, for
// units at the corners, edges and middle of the sheet: window corners and centres.
TEST_F(KernelTest, PackedSetPlacesWeightsWhereTheLayoutSays)
{
    RandomSeed(11);
    const auto net = std::make_unique<KORVEL>();
    PackedWeights packed;
    packed.Pack(*net);
    struct Unit {
        int row, col;
    };
    for (const Unit unit : {Unit{0, 0}, Unit{0, 71}, Unit{71, 0}, Unit{71, 71}, Unit{7, 7}, Unit{35, 40}, Unit{70, 13}}) {
        SCOPED_TRACE("unit " + std::to_string(unit.row) + "," + std::to_string(unit.col));
        const lanes::Group group{unit.row, unit.col - unit.col % 12};
        // Afferent: lane 4·(col mod 12 mod 3) + (col mod 12) / 3, retina column
        // col/3 − 6 + d, window row slot a − max(row/3 − 6, 0), rows of 13 positions.
        const int lane = 4 * (unit.col % 12 % 3) + unit.col % 12 / 3;
        const int aFirst = std::max(unit.row / 3 - 6, 0), aLast = std::min(unit.row / 3 + 6, R - 1);
        const int bFirst = std::max(unit.col / 3 - 6, 0), bLast = std::min(unit.col / 3 + 6, R - 1);
        for (const int a : {aFirst, unit.row / 3, aLast})
            for (const int b : {bFirst, unit.col / 3, bLast}) {
                const int at = ((a - aFirst) * 13 + b - (unit.col / 3 - 6)) * 12 + lane;
                EXPECT_EQ(Bits(packed.Afferent(0, group)[at]), Bits(net->AffLeft[unit.row][unit.col][a][b]));
                EXPECT_EQ(Bits(packed.Afferent(1, group)[at]), Bits(net->AffRight[unit.row][unit.col][a][b]));
            }
        // Lateral: lane col mod 12, sheet column col − 7 + d, slot k − max(row − 7, 0),
        // rows of 15; the core (within 3 of the unit both ways) and the ring alike.
        const int kFirst = std::max(unit.row - 7, 0), kLast = std::min(unit.row + 7, N - 1);
        const int lFirst = std::max(unit.col - 7, 0), lLast = std::min(unit.col + 7, N - 1);
        for (const int k : {kFirst, unit.row, kLast, std::min(unit.row + 3, N - 1)})
            for (const int l : {lFirst, unit.col, lLast, std::max(unit.col - 3, 0)}) {
                const int at = ((k - kFirst) * 15 + l - unit.col + 7) * 12 + unit.col % 12;
                EXPECT_EQ(Bits(packed.Lateral(group)[at]), Bits(net->Lateral[unit.row][unit.col][k][l]))
                    << "source " << k << "," << l;
            }
    }
}

// Unpacking writes every window weight: the network compares equal to the one packed,
// and no float of its stores keeps the 5 it held before.
TEST_F(KernelTest, UnpackingWritesEveryWindowWeight)
{
    RandomSeed(3);
    const auto source = std::make_unique<KORVEL>();
    PackedWeights packed;
    packed.Pack(*source);
    const auto target = std::make_unique<KORVEL>(*source);
    FillWeights(*target, 5.0f);
    packed.Unpack(*target);
    EXPECT_EQ(FirstDifference(*source, *target), "");
    EXPECT_EQ(FirstDifferentArray(*source, *target), "");
    for (const WindowWeights* weights : {&target->AffLeft, &target->AffRight, &target->Lateral})
        EXPECT_EQ(std::count(weights->Data(), weights->Data() + weights->Count(), 5.0f), 0);
}

#if defined(__linux__)
// Pages of [begin, end) that the process holds in memory.
std::size_t ResidentPages(const float* begin, const float* end)
{
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(begin) & ~(page - 1);
    std::vector<unsigned char> resident((reinterpret_cast<std::uintptr_t>(end) - first + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(first), reinterpret_cast<std::uintptr_t>(end) - first, resident.data()) != 0)
        return 0;
    return static_cast<std::size_t>(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
}

// Moving the weights into the set and back keeps every value, and each move leaves the
// source without its pages (but for the pages it shares with its neighbours in memory),
// so the two copies are never both held, unless both are asked for.
TEST_F(KernelTest, MovingTheWeightsKeepsOneCopyInMemory)
{
    RandomSeed(8);
    const auto original = std::make_unique<KORVEL>();
    auto net = std::make_unique<KORVEL>(*original);
    const WindowWeights* stores[3] = {&net->AffLeft, &net->AffRight, &net->Lateral};
    auto storePages = [&] {
        std::size_t pages = 0;
        for (const WindowWeights* store : stores)
            pages += ResidentPages(store->Data(), store->Data() + store->Count());
        return pages;
    };
    PackedWeights packed;
    packed.MoveIn(*net);
    EXPECT_LE(storePages(), 6u) << "the stores keep only the pages at their ends";
    const float* set = packed.Afferent(0, lanes::Group{0, 0});
    EXPECT_GT(ResidentPages(set, set + packed.Floats()), packed.Floats() * 4 / 4096 - 4);
    packed.MoveOut(*net);
    EXPECT_LE(ResidentPages(set, set + packed.Floats()), 6u);
    EXPECT_EQ(FirstDifference(*original, *net), "");
    EXPECT_EQ(FirstDifferentArray(*original, *net), "");

    // Holding both copies (for open views), the stores keep every weight through a move.
    packed.HoldBothCopies(true);
    packed.MoveIn(*net);
    EXPECT_EQ(FirstDifferentArray(*original, *net), "");
    EXPECT_GT(ResidentPages(set, set + packed.Floats()), packed.Floats() * 4 / 4096 - 4);
}
#endif

// ---- Training through the run -----------------------------------------------------------

// The network a run starts from in these tests (the run takes a factory without state).
const KORVEL* startState = nullptr;
std::unique_ptr<KORVEL> CopyOfStartState(const korvel::Parameters&) { return std::make_unique<KORVEL>(*startState); }

// A fresh network (seed 21) and the same trained 80 iterations through a run on two
// threads, each with the generator's state after it; made once per test process.
struct Start {
    std::unique_ptr<KORVEL> net;
    std::uint32_t random;
};
const Start& StartOf(bool trained)
{
    static Start fresh, after;
    if (!fresh.net) {
        RandomSeed(21);
        fresh.net = std::make_unique<KORVEL>();
        fresh.random = RandomState();
        SetComputeThreads(2);
        startState = fresh.net.get();
        korvel::Run run;
        run.StartNew(CopyOfStartState);
        SetRandomState(fresh.random);
        run.Train(80);
        after.net = std::make_unique<KORVEL>(run.Weights());
        after.random = RandomState();
        SetComputeThreads(1);
    }
    return trained ? after : fresh;
}

// The reference network, from `start`, after `steps` iterations logged to `log`.
std::unique_ptr<KORVEL> ReferenceAfter(const Start& start, int steps, FILE* log)
{
    auto net = std::make_unique<KORVEL>(*start.net);
    SetRandomState(start.random);
    net->LogStream = log;
    for (int step = 0; step < steps; ++step) {
        net->PresentRandomInput();
        ReferenceIterate(*net);
    }
    net->LogStream = nullptr;
    return net;
}

// A run on a copy of `start`, with the generator where it stood then.
void StartRun(korvel::Run& run, const Start& start)
{
    startState = start.net.get();
    run.StartNew(CopyOfStartState);
    SetRandomState(start.random);
}

void RunIterations(korvel::Run& run, int steps)
{
    for (int step = 0; step < steps; ++step) {
        run.PresentRandomInput();
        run.Iterate();
    }
}

struct TrainingCase {
    int threads;
    bool trained;
};
std::string Describe(const TrainingCase& c)
{
    return std::to_string(c.threads) + " thread(s), " + (c.trained ? "trained" : "fresh");
}
constexpr TrainingCase TrainingCases[] = {{1, false}, {2, false}, {3, false}, {1, true}, {2, true}, {3, true}};

// Train on the packed set: every array byte of the network once Train returns, the run
// log and the generator equal the reference kernels'.
TEST_F(KernelTest, RunTrainingOnThePackedSetEqualsTheReference)
{
    constexpr int Steps = 6;
    for (const TrainingCase& c : TrainingCases) {
        SCOPED_TRACE(Describe(c));
        const Start& start = StartOf(c.trained);
        CapturedText referenceLog;
        const auto reference = ReferenceAfter(start, Steps, referenceLog.Stream());
        const std::uint32_t referenceRandom = RandomState();

        SetComputeThreads(c.threads);
        korvel::Run run;
        StartRun(run, start);
        CapturedText log;
        run.Fields()->LogStream = log.Stream();
        EXPECT_EQ(run.Train(Steps), Steps);
        run.Fields()->LogStream = nullptr;
        EXPECT_EQ(RandomState(), referenceRandom);
        EXPECT_EQ(log.Text(), referenceLog.Text());
        EXPECT_EQ(FirstDifferentArray(*reference, run.Weights()), "");
    }
}

// One weight written from outside the kernels.
struct WeightEdit {
    const char* where;
    float* (*in)(KORVEL& net);
    float value;
};
const WeightEdit Edits[] = {
    {"AffLeft of corner unit 0,0 at retina 0,0", [](KORVEL& n) { return &n.AffLeft[0][0][0][0]; }, 0.5f},
    {"AffRight of unit 35,40 at retina 11,13", [](KORVEL& n) { return &n.AffRight[35][40][11][13]; }, -0.25f},
    {"Lateral of corner unit 71,71 at its own cell", [](KORVEL& n) { return &n.Lateral[71][71][71][71]; }, 2.0f},
    {"Lateral of edge unit 10,0 in its ring at 3,0", [](KORVEL& n) { return &n.Lateral[10][0][3][0]; }, 0.125f},
    {"Lateral of unit 40,36 at 42,38, minus zero", [](KORVEL& n) { return &n.Lateral[40][36][42][38]; }, -0.0f},
    {"Lateral of unit 20,59 at 27,52", [](KORVEL& n) { return &n.Lateral[20][59][27][52]; }, 3.0e-3f},
};

// Weights written from outside between iterations (as a snapshot load, a handler or a
// Python view does), after which the run is told: the iterations after it learn from the
// new weights exactly as the reference does. Before the write, a snapshot saved between
// two iterations holds the reference's state of that moment (and the run's first map).
TEST_F(KernelTest, WeightsWrittenFromOutsideBetweenIterationsReachTheNextIteration)
{
    for (const TrainingCase& c : TrainingCases) {
        SCOPED_TRACE(Describe(c));
        const Start& start = StartOf(c.trained);
        const auto reference = ReferenceAfter(start, 2, nullptr);

        SetComputeThreads(c.threads);
        korvel::Run run;
        StartRun(run, start);
        run.MeasureMap();  // a snapshot holds the first map
        RunIterations(run, 2);
        const std::string path = ::testing::TempDir() + "packed-between.snapshot";
        std::string error;
        ASSERT_TRUE(run.Save(path, error)) << error;
        std::ifstream file(path, std::ios::binary);
        const std::vector<unsigned char> saved{std::istreambuf_iterator<char>(file), {}};
        EXPECT_TRUE(saved == EncodeSnapshot(*reference, run.FirstMap())) << "snapshot between iterations";

        run.EditWeights([&](KORVEL& net) {
            for (const WeightEdit& edit : Edits) {
                *edit.in(*reference) = edit.value;
                *edit.in(net) = edit.value;
            }
        });
        const std::uint32_t random = RandomState();
        for (int step = 0; step < 3; ++step) {
            reference->PresentRandomInput();
            ReferenceIterate(*reference);
        }
        SetRandomState(random);
        RunIterations(run, 3);
        EXPECT_EQ(FirstDifferentArray(*reference, run.Weights()), "");
    }
}

// The network replaced between iterations by one of other radii (windows of other
// shapes): the set is laid out again for the new windows by itself.
TEST_F(KernelTest, RadiiChangedBetweenIterationsLayTheSetOutAgain)
{
    Parameters other = DefaultParameters;
    other.AffRadius = 4;
    other.InhRadius = 9;
    other.ExcRadius = 2;
    RandomSeed(31);
    const auto replacement = std::make_unique<KORVEL>(other);
    for (const int threads : {1, 2}) {
        SCOPED_TRACE(std::to_string(threads) + " thread(s)");
        const Start& start = StartOf(true);
        const auto reference = ReferenceAfter(start, 2, nullptr);
        SetComputeThreads(threads);
        korvel::Run run;
        StartRun(run, start);
        RunIterations(run, 2);
        run.EditWeights([&](KORVEL& edited) {
            *reference = *replacement;
            edited = *replacement;
        });
        ASSERT_EQ(run.Weights().AffRadius, 4);
        const std::uint32_t random = RandomState();
        for (int step = 0; step < 2; ++step) {
            reference->PresentRandomInput();
            ReferenceIterate(*reference);
        }
        SetRandomState(random);
        RunIterations(run, 2);
        EXPECT_EQ(FirstDifferentArray(*reference, run.Weights()), "");
    }
}

// What a pump handler reads through the run while the next iteration settles.
korvel::Run* pumpedRun = nullptr;
std::vector<float> seenInPump;
void ReadWeightsInPump()
{
    if (!seenInPump.empty())
        return;
    const KORVEL& net = pumpedRun->Weights();
    seenInPump = WindowOf(net.AffLeft, 30, 30);
    const std::vector<float> lateral = WindowOf(net.Lateral, 30, 30);
    seenInPump.insert(seenInPump.end(), lateral.begin(), lateral.end());
}
void DoNothing() {}

// A handler inside a pump of the iteration after Iterate reads the weights as they were
// after it (on two and three threads, the calling thread pumps during settling); on one
// thread with a hook the kernels run on the stores instead, and training goes on the packed set
// once the hook is gone. Either way the network then equals the reference's.
TEST_F(KernelTest, PumpHandlersReadTheCurrentWeightsAndTrainingGoesOnExactly)
{
    struct PumpCase {
        int threads;
        MessagePumpHook hook;
    };
    for (const PumpCase& c : {PumpCase{2, ReadWeightsInPump}, PumpCase{3, ReadWeightsInPump}, PumpCase{1, DoNothing}}) {
        SCOPED_TRACE(std::to_string(c.threads) + " thread(s)");
        const Start& start = StartOf(true);
        const auto reference = ReferenceAfter(start, 2, nullptr);
        std::vector<float> expected = WindowOf(reference->AffLeft, 30, 30);
        const std::vector<float> lateral = WindowOf(reference->Lateral, 30, 30);
        expected.insert(expected.end(), lateral.begin(), lateral.end());
        const std::uint32_t random = RandomState();
        for (int step = 0; step < 3; ++step) {
            reference->PresentRandomInput();
            ReferenceIterate(*reference);
        }

        SetComputeThreads(c.threads);
        korvel::Run run;
        StartRun(run, start);
        RunIterations(run, 2);
        ASSERT_EQ(RandomState(), random);
        pumpedRun = &run;
        seenInPump.clear();
        InstallMessagePump(c.hook);
        RunIterations(run, 2);
        InstallMessagePump(nullptr);
        RunIterations(run, 1);
        if (c.hook == ReadWeightsInPump) {
            ASSERT_EQ(seenInPump.size(), expected.size());
            EXPECT_TRUE(std::memcmp(seenInPump.data(), expected.data(), expected.size() * sizeof(float)) == 0);
        }
        EXPECT_EQ(FirstDifferentArray(*reference, run.Weights()), "");
    }
}

}  // namespace
}  // namespace kerneltest
