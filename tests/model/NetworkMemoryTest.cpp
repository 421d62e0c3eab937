// What a network's memory comes to, and the refusal of a network the machine has no room
// for.
#include <gtest/gtest.h>

#include <memory>

#include "model/Korvelmodel.h"
#include "model/NetworkMemory.h"
#include "model/Run.h"

using namespace korvel;

namespace {

Parameters Sized(int cortex, int retina, int margin)
{
    Parameters p;
    p.CortexSize = cortex;
    p.RetinaSize = retina;
    p.MapMargin = margin;
    return p;
}

// The count of window weights agrees with the stores a network of those sizes holds; at
// the defaults it is the number worked out by hand: afferent windows of 13 rows clipped
// to 24 retina rows sum to 810 over the 72 unit rows (810² per eye), lateral windows of
// 15 rows clipped to 72 sum to 1024 (1024²).
TEST(NetworkMemory, WindowWeightsAreThoseTheStoresHold)
{
    EXPECT_EQ(WindowWeightCount(DefaultParameters), 2u * 810 * 810 + 1024u * 1024);
    for (const Parameters& p : {DefaultParameters, Sized(50, 17, 12), Sized(20, 30, 5), Sized(36, 12, 9)}) {
        SCOPED_TRACE(std::to_string(p.CortexSize) + " on " + std::to_string(p.RetinaSize));
        const auto net = std::make_unique<KORVEL>(p);
        EXPECT_EQ(WindowWeightCount(p), net->AffLeft.Count() + net->AffRight.Count() + net->Lateral.Count());
    }
}

// At the defaults: the packed set, larger than the stores and held in their place (each
// of the 72 sheet rows of 72 units has a slot for each of its window rows, 810 afferent
// and 1024 lateral in all, of 13 and 15 lanes), the sheets and the 8 MiB settling buffer.
// A cortex of 50 on a retina of 17 packs five groups of twelve to a row, the last
// overlapping the one before it: 60 lanes, and 530 afferent and 694 lateral window rows
// over the 50 sheet rows; its afferent lanes read the retinas gathered, 60 lanes of 17
// rows of 13 positions, four copies in double and two in float. A sheet narrower than a
// group has only its stores.
TEST(NetworkMemory, BytesCountTheLargerCopyOfTheWeightsAndTheSheets)
{
    const std::size_t sheets = 2u * 24 * 24 + 2u * 72 * 72;
    const std::size_t packed = 72u * (2 * 810 * 13 + 1024 * 15);
    EXPECT_EQ(NetworkBytes(DefaultParameters), 4 * (packed + sheets) + (8u << 20));
    EXPECT_EQ(NetworkBytes(DefaultParameters, WeightCopies::Both),
              4 * (WindowWeightCount(DefaultParameters) + packed + sheets) + (8u << 20))
        << "a run that holds both copies";
    const Parameters odd = Sized(50, 17, 12);
    const std::size_t oddPacked = 60u * (2 * 530 * 13 + 694 * 15);
    ASSERT_GT(oddPacked, WindowWeightCount(odd));
    EXPECT_EQ(NetworkBytes(odd), 4 * (oddPacked + 2u * 17 * 17 + 2u * 50 * 50) + 60u * 17 * 13 * (4 * 8 + 2 * 4) +
                                     (8u << 20));
    Parameters narrow = Sized(10, 8, 2);
    narrow.AffRadius = 2;
    narrow.ExcRadius = 1;
    narrow.InhRadius = 2;
    EXPECT_EQ(NetworkBytes(narrow, WeightCopies::Both),
              4 * (WindowWeightCount(narrow) + 2u * 8 * 8 + 2u * 10 * 10) + (8u << 20))
        << "no packed copy";
}

TEST(NetworkMemory, RefusesOnlyWhatDoesNotFit)
{
    const std::size_t needed = NetworkBytes(DefaultParameters);
    const WeightCopies one = WeightCopies::OneAtATime;
    EXPECT_EQ(MemoryFault(DefaultParameters, one, needed), "");
    EXPECT_EQ(MemoryFault(DefaultParameters, one, 0), "") << "unknown room refuses nothing";
    EXPECT_NE(MemoryFault(DefaultParameters, WeightCopies::Both, needed), "") << "both copies need more";
    const std::string fault = MemoryFault(DefaultParameters, one, needed - 1);
    EXPECT_NE(fault.find("needs " + std::to_string(needed) + " bytes"), std::string::npos) << fault;
    EXPECT_NE(fault.find(std::to_string(needed - 1) + " bytes available"), std::string::npos) << fault;
}

// A run asked for a network larger than the machine keeps the one it has.
TEST(NetworkMemory, ARunKeepsItsNetworkWhenANewOneHasNoRoom)
{
    korvel::Run run;
    run.StartFromSeed(5, DefaultParameters);
    run.PresentRandomInput();
    run.Iterate();
    Parameters huge = Sized(512, 256, 100);
    huge.AffRadius = 255;
    huge.InhRadius = 500;
    ASSERT_EQ(CheckParameters(huge), "");
    EXPECT_THROW(run.StartFromSeed(6, huge), NotEnoughMemory);
    EXPECT_THROW(run.StartNew(huge), NotEnoughMemory);
    ASSERT_TRUE(run.HasNetwork());
    EXPECT_EQ(run.Fields()->StepCount, 1);
    EXPECT_EQ(run.Fields()->CortexSize, 72);
}

}  // namespace
