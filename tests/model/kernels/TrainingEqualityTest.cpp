// Construction, training and the orientation map by the fast kernels give the reference
// kernels' bytes, whatever the seed and the number of threads.
#include <gtest/gtest.h>

#include "KernelTestSupport.h"
#include "model/Parallel.h"
#include "PackedWeights.h"
#include "ReferenceKernels.h"

using namespace korvel;

namespace kerneltest {
namespace {

constexpr int TrainingSteps = 22;
constexpr int MapMargin = 18;

class TrainingEquality : public KernelTest, public ::testing::WithParamInterface<std::uint32_t> {};

// The whole network (every window weight, retinas, activities, StepCount), the generator,
// the run log and the map, after TrainingSteps iterations, on 1, 2 and 3 threads, and on
// 1 thread without the AVX2 path.
TEST_P(TrainingEquality, NetworkGeneratorRunLogAndMapEqualTheReference)
{
    const std::uint32_t seed = GetParam();
    RandomSeed(seed);
    const std::unique_ptr<KORVEL> reference = NewReferenceNetwork();
    const std::string referenceLog = TrainWithReference(*reference, TrainingSteps);
    const std::uint32_t referenceRandom = RandomState();
    const MapRecord referenceMap = MeasureWithReference(*reference, MapMargin);

    for (const Variant variant : {Variant{1, true}, Variant{2, true}, Variant{3, true}, Variant{1, false}}) {
        SCOPED_TRACE(Describe(variant));
        Use(variant);
        RandomSeed(seed);
        const std::unique_ptr<KORVEL> fast = std::make_unique<KORVEL>();
        CapturedText fastLog;
        fast->LogStream = fastLog.Stream();
        for (int step = 0; step < TrainingSteps; ++step) {
            fast->PresentRandomInput();
            fast->Iterate();
        }
        fast->LogStream = nullptr;
        EXPECT_EQ(RandomState(), referenceRandom);
        EXPECT_EQ(fastLog.Text(), referenceLog);
        ExpectSameMap(referenceMap, MeasureWithFast(*fast, MapMargin));
        EXPECT_EQ(FirstDifference(*reference, *fast), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, TrainingEquality, ::testing::Values(1u, 2024u, 3000000007u));

// A network trained TrainedSteps iterations by the fast kernels, once per test process:
// weights far from the drawn ones and thresholds and rates further along their
// schedules, where the short runs above do not reach.
class TrainedNetwork : public KernelTest {
protected:
    static constexpr int TrainedSteps = 300;

    static void SetUpTestSuite()
    {
        SetComputeThreads(2);
        RandomSeed(4242);
        trained = std::make_unique<KORVEL>();
        for (int step = 0; step < TrainedSteps; ++step) {
            trained->PresentRandomInput();
            trained->Iterate();
        }
        trainedRandom = RandomState();
        SetComputeThreads(1);
    }
    static void TearDownTestSuite() { trained.reset(); }

    static inline std::unique_ptr<KORVEL> trained;
    static inline std::uint32_t trainedRandom = 0;
};

// One more iteration of a copy of the trained network, on the input the generator draws
// next: every array byte, the run log and the generator equal the reference's, on 1, 2
// and 3 threads and on 1 thread without the AVX2 path, on the weight stores and on a
// packed set.
TEST_F(TrainedNetwork, NextIterationEqualsTheReference)
{
    ASSERT_EQ(trained->StepCount, TrainedSteps);
    const std::unique_ptr<KORVEL> reference = std::make_unique<KORVEL>(*trained);
    SetRandomState(trainedRandom);
    CapturedText referenceLog;
    reference->LogStream = referenceLog.Stream();
    reference->PresentRandomInput();
    ReferenceIterate(*reference);
    reference->LogStream = nullptr;
    const std::uint32_t referenceRandom = RandomState();

    // The step learns from active and from silent units, so both of the learning kernel's
    // ways of summing a group (in double and in float) take part.
    int active = 0;
    for (const auto& row : reference->Activity)
        for (float y : row)
            active += y > 0.0f;
    EXPECT_GT(active, 0);
    EXPECT_LT(active, KORVEL::N * KORVEL::N);

    const std::unique_ptr<KORVEL> fast = std::make_unique<KORVEL>(*trained);
    for (const Variant variant : {Variant{1, true}, Variant{2, true}, Variant{3, true}, Variant{1, false}}) {
        SCOPED_TRACE(Describe(variant));
        Use(variant);
        *fast = *trained;
        SetRandomState(trainedRandom);
        CapturedText fastLog;
        fast->LogStream = fastLog.Stream();
        fast->PresentRandomInput();
        fast->Iterate();
        fast->LogStream = nullptr;
        EXPECT_EQ(RandomState(), referenceRandom);
        EXPECT_EQ(fastLog.Text(), referenceLog.Text());
        EXPECT_EQ(FirstDifference(*reference, *fast), "");
        EXPECT_EQ(FirstDifferentArray(*reference, *fast), "");

        // The same iteration on a packed set of the weights (PackedWeights.h).
        *fast = *trained;
        SetRandomState(trainedRandom);
        CapturedText packedLog;
        fast->LogStream = packedLog.Stream();
        fast->PresentRandomInput();
        PackedWeights packed;
        packed.Iterate(*fast);
        packed.MakeStoresCurrent(*fast);
        fast->LogStream = nullptr;
        EXPECT_EQ(packedLog.Text(), referenceLog.Text());
        EXPECT_EQ(FirstDifferentArray(*reference, *fast), "") << "on the packed set";
    }
}

// Construction writes the same bytes and makes the same draws on any thread count (with
// more than one, the calling thread walks the sequence and the threads draw their rows'
// units from where each unit's draws begin), for several seeds and window radii.
TEST_F(KernelTest, ConstructionEqualsTheReference)
{
    Parameters wide = DefaultParameters;
    wide.AffRadius = 10;
    wide.ExcRadius = 0;
    wide.InhRadius = 12;
    for (const Parameters& parameters : {DefaultParameters, wide}) {
        for (std::uint32_t seed : {7u, 123456789u}) {
            RandomSeed(seed);
            const std::unique_ptr<KORVEL> reference = NewReferenceNetwork(parameters);
            const std::uint32_t afterReference = RandomState();
            for (int threads : {1, 2, 3}) {
                SCOPED_TRACE("AffRadius " + std::to_string(parameters.AffRadius) + ", seed " + std::to_string(seed) +
                             ", threads " + std::to_string(threads));
                SetComputeThreads(threads);
                RandomSeed(seed);
                const auto fast = std::make_unique<KORVEL>(parameters);
                EXPECT_EQ(RandomState(), afterReference);
                EXPECT_EQ(FirstDifferentArray(*reference, *fast), "");
            }
        }
    }
}

}  // namespace
}  // namespace kerneltest
