// Where the kernels pump the message queue. With one thread, as the model says: once per
// unit response, once per unit while constructing, around each unit of a map, never while
// learning; and a handler that changes the network inside a pump reaches the responses
// after it. With more threads, only on the calling thread, during settling, measurement
// and construction, never while learning; a computation started inside a pump runs too.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "KernelTestSupport.h"
#include "model/Parallel.h"
#include "ReferenceKernels.h"

using namespace korvel;

namespace kerneltest {
namespace {

long pumps = 0;
long pumpsOffTheCallingThread = 0;
std::thread::id callingThread;
std::function<void()> duringPump;

void RecordPump()
{
    ++pumps;
    if (std::this_thread::get_id() != callingThread)
        ++pumpsOffTheCallingThread;
    if (duringPump)
        duringPump();
}

class Pumps : public KernelTest {
protected:
    void SetUp() override
    {
        pumps = 0;
        pumpsOffTheCallingThread = 0;
        callingThread = std::this_thread::get_id();
        duringPump = nullptr;
    }
    void TearDown() override
    {
        duringPump = nullptr;
        KernelTest::TearDown();
    }
    // Pumps made by `operation`.
    static long Count(const std::function<void()>& operation)
    {
        InstallMessagePump(RecordPump);
        const long before = pumps;
        operation();
        InstallMessagePump(nullptr);
        return pumps - before;
    }
};

TEST_F(Pumps, OneThreadPumpsAsTheModelSays)
{
    RandomSeed(51);
    std::unique_ptr<KORVEL> net;
    EXPECT_EQ(Count([&] { net = std::make_unique<KORVEL>(); }), 5184);
    net->PresentRandomInput();
    struct Case {
        const char* operation;
        std::function<void()> run;
        long pumps;
    };
    const Case cases[] = {
        {"Settle(4)", [&] { net->Settle(4); }, 4 * 5184},
        {"Settle(0)", [&] { net->Settle(0); }, 0},
        {"ComputeSheet", [&] { net->ComputeSheet(true); }, 5184},
        {"Learn", [&] { net->Learn(); }, 0},
        {"Iterate", [&] { net->Iterate(); }, 4 * 5184},
        {"PreferredOrientation", [&] { net->PreferredOrientation(0, 71); }, 24},
        {"MeasureOrientationMap", [&] { MeasureOrientationMap(*net, 18, nullptr); }, 36 * 36 * (24 + 2)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Count(c.run), c.pumps) << c.operation;
    EXPECT_EQ(pumpsOffTheCallingThread, 0);
}

// With one thread, a handler that darkens the retina at the pump of unit (0, 30) leaves
// units (0, 0) … (0, 29) seeing the spot and all later ones not, as in the reference.
TEST_F(Pumps, OneThreadChangesInsideAPumpReachTheResponsesAfterIt)
{
    Pair pair = MakePair(52);
    for (KORVEL* net : {pair.reference.get(), pair.fast.get()}) {
        for (int a = 0; a < 24; ++a)
            for (int b = 0; b < 24; ++b)
                net->AffLeft[0][29][a][b] = net->AffLeft[0][30][a][b] = 0.05f;
        net->PaintInput(0, 10, 0.5f);
    }
    auto darkenAtUnit30 = [](KORVEL& net) {
        return [&net] {
            if (pumps == 31)
                std::fill(&net.RetinaLeft[0][0], &net.RetinaLeft[0][0] + 24 * 24, 0.0f);
        };
    };
    duringPump = darkenAtUnit30(*pair.reference);
    Count([&] { ReferenceSettle(*pair.reference, 2); });
    pumps = 0;
    duringPump = darkenAtUnit30(*pair.fast);
    Count([&] { pair.fast->Settle(2); });
    EXPECT_GT(pair.reference->PrevActivity[0][29], 0.0f) << "the test needs unit (0, 29) to see the spot";
    EXPECT_EQ(pair.reference->PrevActivity[0][30], 0.0f);
    EXPECT_EQ(FirstDifference(*pair.reference, *pair.fast), "");
}

TEST_F(Pumps, MoreThreadsPumpOnlyOnTheCallingThreadAndNeverWhileLearning)
{
    for (int threads : {2, 3}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        SetComputeThreads(threads);
        RandomSeed(53);
        std::unique_ptr<KORVEL> net;
        EXPECT_EQ(Count([&] { net = std::make_unique<KORVEL>(); }), 5184);
        net->PresentRandomInput();
        EXPECT_GE(Count([&] { net->Settle(4); }), 4) << "at least once in every pass";
        EXPECT_EQ(Count([&] { net->Learn(); }), 0);
        EXPECT_GE(Count([&] { MeasureOrientationMap(*net, 18, nullptr); }), 1);
        EXPECT_EQ(pumpsOffTheCallingThread, 0);
    }
}

// A handler that settles and measures another network inside a pump of a settling pass
// on two threads: the nested computations run (on the calling thread) and all results
// are the reference's.
TEST_F(Pumps, ComputationsStartedInsideAPumpRun)
{
    SetComputeThreads(2);
    Pair pair = MakePair(54);
    RandomSeed(55);
    const std::unique_ptr<KORVEL> other = std::make_unique<KORVEL>();
    RandomSeed(55);
    const std::unique_ptr<KORVEL> otherReference = NewReferenceNetwork();
    for (KORVEL* net : {other.get(), otherReference.get()}) {
        RandomSeed(57);
        net->PresentRandomInput();
    }
    ReferenceSettle(*otherReference, 4);
    for (KORVEL* net : {pair.reference.get(), pair.fast.get()}) {
        RandomSeed(56);
        net->PresentRandomInput();
    }
    ReferenceSettle(*pair.reference, 4);
    // The handler acts at a pump three quarters into the settling, in its later passes.
    const long settlePumps = Count([&] { pair.fast->Settle(4); });
    ASSERT_GE(settlePumps, 4);
    MapRecord nested;
    bool measured = false;
    pumps = 0;
    duringPump = [&] {
        if (!measured && pumps >= settlePumps * 3 / 4) {
            measured = true;
            other->Settle(4);
            nested = MeasureWithFast(*other, 18);
        }
    };
    Count([&] { pair.fast->Settle(4); });
    ASSERT_TRUE(measured);
    EXPECT_EQ(FirstDifference(*pair.reference, *pair.fast), "");
    ExpectSameMap(MeasureWithReference(*otherReference, 18), nested);
    EXPECT_EQ(FirstDifference(*otherReference, *other), "");
}

}  // namespace
}  // namespace kerneltest
