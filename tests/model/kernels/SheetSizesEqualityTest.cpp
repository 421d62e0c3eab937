// The fast kernels at other sheet sizes: construction, training on the weight stores and
// on a packed set, and the orientation map give the reference kernels' bytes. Every
// cortex at least one group of twelve wide runs the fast kernels: three times its retina
// (whose afferent inputs are read in place) or not (gathered), in whole groups or with a
// last group that overlaps the one before it. A narrower one takes the reference kernels.
#include <gtest/gtest.h>

#include "KernelTestSupport.h"
#include "model/Parallel.h"
#include "PackedWeights.h"
#include "ReferenceKernels.h"
#include "UnitLanes.h"

using namespace korvel;

namespace kerneltest {
namespace {

constexpr int TrainingSteps = 3;

struct SizeCase {
    const char* name;
    Parameters parameters;
    bool fastLayout;  // worked out by hand from the sizes
};

Parameters Sized(int cortex, int retina, int margin, int affRadius, int excRadius, int inhRadius)
{
    Parameters p;
    p.CortexSize = cortex;
    p.RetinaSize = retina;
    p.MapMargin = margin;
    p.AffRadius = affRadius;
    p.ExcRadius = excRadius;
    p.InhRadius = inhRadius;
    return p;
}

std::vector<SizeCase> SizeCases()
{
    return {
        {"Scale2", ScaledParameters(DefaultParameters, 2), true},
        {"Cortex36Retina12", Sized(36, 12, 9, 3, 1, 4), true},
        {"Cortex60Retina20", Sized(60, 20, 15, 5, 2, 6), true},
        {"Cortex78Retina26LastGroupOverlaps", Sized(78, 26, 19, 4, 2, 5), true},
        {"Cortex90Retina30LastPairOverlaps", Sized(90, 30, 22, 4, 2, 5), true},
        {"OddCortex50Retina17", Sized(50, 17, 12, 6, 3, 7), true},
        {"RetinaLargerThanCortex", Sized(20, 30, 5, 6, 2, 5), true},
        {"CortexNarrowerThanAGroup", Sized(10, 8, 2, 2, 1, 2), false},
    };
}

class SheetSizesEquality : public KernelTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SheetSizesEquality, ConstructionTrainingAndMapEqualTheReference)
{
    const SizeCase& c = GetParam();
    ASSERT_EQ(CheckParameters(c.parameters), "");
    constexpr std::uint32_t seed = 31;
    RandomSeed(seed);
    const std::unique_ptr<KORVEL> start = NewReferenceNetwork(c.parameters);
    const std::uint32_t afterConstruction = RandomState();
    EXPECT_EQ(lanes::LayoutApplies(*start), c.fastLayout);
    ASSERT_EQ(start->Activity.Rows(), c.parameters.CortexSize);
    ASSERT_EQ(start->RetinaLeft.Rows(), c.parameters.RetinaSize);

    const std::unique_ptr<KORVEL> reference = std::make_unique<KORVEL>(*start);
    const std::string referenceLog = TrainWithReference(*reference, TrainingSteps);
    const std::uint32_t referenceRandom = RandomState();
    const KORVEL trained = *reference;  // the map measurement leaves its last spot on the retina
    const MapRecord referenceMap = MeasureWithReference(*reference, c.parameters.MapMargin);

    for (const Variant variant : {Variant{1, true}, Variant{2, true}, Variant{1, false}}) {
        SCOPED_TRACE(Describe(variant));
        Use(variant);
        RandomSeed(seed);
        const auto fast = std::make_unique<KORVEL>(c.parameters);
        EXPECT_EQ(RandomState(), afterConstruction);
        EXPECT_EQ(FirstDifferentArray(*start, *fast), "") << "construction";

        // On the weight stores, then the same iterations on a packed set.
        for (const bool packedSet : {false, true}) {
            SCOPED_TRACE(packedSet ? "packed set" : "weight stores");
            *fast = *start;
            SetRandomState(afterConstruction);
            CapturedText fastLog;
            fast->LogStream = fastLog.Stream();
            PackedWeights packed;
            for (int step = 0; step < TrainingSteps; ++step) {
                fast->PresentRandomInput();
                if (packedSet)
                    packed.Iterate(*fast);
                else
                    fast->Iterate();
            }
            if (packedSet)
                packed.MakeStoresCurrent(*fast);
            fast->LogStream = nullptr;
            EXPECT_EQ(RandomState(), referenceRandom);
            EXPECT_EQ(fastLog.Text(), referenceLog);
            EXPECT_EQ(FirstDifferentArray(trained, *fast), "");
        }
        ExpectSameMap(referenceMap, MeasureWithFast(*fast, c.parameters.MapMargin));
    }
}

// Silent units at both edges of a row, whose weights are all negated, learn at sizes whose
// lanes' windows are clipped differently in each block (a cortex that is not three times
// its retina): their negative group sums turn the zeros outside the clipped windows into
// −0, which learning on a packed set must clear again, lane by lane.
TEST_P(SheetSizesEquality, NegativeWeightsAtTheEdgesLearnAsTheReference)
{
    const Parameters& p = GetParam().parameters;
    if (!GetParam().fastLayout || p.CortexSize == 3 * p.RetinaSize)
        GTEST_SKIP() << "the reference kernels learn at this size, or every block is clipped alike";
    const int row = p.CortexSize / 2, last = p.CortexSize - 1;
    for (const Variant variant : {Variant{1, true}, Variant{2, true}, Variant{1, false}}) {
        SCOPED_TRACE(Describe(variant));
        Use(variant);
        Pair pair = MakePair(41, p);
        for (KORVEL* net : {pair.reference.get(), pair.fast.get()}) {
            RandomSeed(900);
            net->PresentRandomInput();
            ReferenceSettle(*net, 4);
            for (int col : {0, 1, last - 1, last}) {
                net->Activity[row][col] = 0.0f;
                for (WindowWeights* weights : {&net->AffLeft, &net->AffRight})
                    for (int a = net->AffFirst(row); a <= net->AffLast(row); ++a)
                        for (int b = net->AffFirst(col); b <= net->AffLast(col); ++b)
                            (*weights)[row][col][a][b] = -(*weights)[row][col][a][b];
                for (int k = net->LatFirst(row); k <= net->LatLast(row); ++k)
                    for (int l = net->LatFirst(col); l <= net->LatLast(col); ++l)
                        net->Lateral[row][col][k][l] = -net->Lateral[row][col][k][l];
            }
        }
        PackedWeights packed;
        packed.Pack(*pair.fast);
        for (int step = 0; step < 2; ++step) {
            ReferenceLearn(*pair.reference);
            packed.Learn(*pair.fast);
        }
        packed.MakeStoresCurrent(*pair.fast);
        EXPECT_EQ(FirstDifferentArray(*pair.reference, *pair.fast), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SheetSizesEquality, ::testing::ValuesIn(SizeCases()),
                         [](const ::testing::TestParamInfo<SizeCase>& sizes) { return std::string(sizes.param.name); });

}  // namespace
}  // namespace kerneltest
