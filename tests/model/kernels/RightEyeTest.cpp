// The fast kernels skip the right eye's terms only while they add exactly nothing:
// RetinaRight all zero and the unit's AffRight weights finite. Break the condition in
// each way, or keep it with unusual values, and the results stay the reference's; and so
// they do where both eyes' afferent weights share one sum (joint normalisation).
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <limits>

#include "KernelTestSupport.h"
#include "model/Parallel.h"
#include "PackedWeights.h"
#include "ReferenceKernels.h"

using namespace korvel;

namespace kerneltest {
namespace {

struct RightEyeCase {
    const char* name;
    std::function<void(KORVEL&)> change;
};
void PrintTo(const RightEyeCase& c, std::ostream* out) { *out << c.name; }

class RightEye : public KernelTest, public ::testing::WithParamInterface<RightEyeCase> {};

constexpr float Infinity = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// One iteration (settling and learning) and a map, after the change; the iteration on the
// window stores and on the packed set (PackedWeights.h).
TEST_P(RightEye, IterationAndMapEqualTheReference)
{
    RandomSeed(41);
    const std::unique_ptr<KORVEL> reference = NewReferenceNetwork();
    GetParam().change(*reference);
    RandomSeed(1041);
    reference->PresentRandomInput();
    ReferenceIterate(*reference);
    const MapRecord referenceMap = MeasureWithReference(*reference, 18);

    for (int threads : {1, 2}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        SetComputeThreads(threads);
        RandomSeed(41);
        const std::unique_ptr<KORVEL> fast = std::make_unique<KORVEL>();
        GetParam().change(*fast);
        RandomSeed(1041);
        const auto packedNet = std::make_unique<KORVEL>(*fast);
        fast->PresentRandomInput();
        fast->Iterate();
        ExpectSameMap(referenceMap, MeasureWithFast(*fast, 18));
        EXPECT_EQ(FirstDifference(*reference, *fast), "");
        RandomSeed(1041);
        packedNet->PresentRandomInput();
        PackedWeights packed;
        packed.Iterate(*packedNet);
        packed.MakeStoresCurrent(*packedNet);
        ExpectSameMap(referenceMap, MeasureWithFast(*packedNet, 18));
        EXPECT_EQ(FirstDifference(*reference, *packedNet), "") << "on the packed set";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RightEye,
    ::testing::Values(
        // The condition broken: right terms that add something.
        RightEyeCase{"RetinaRightOneCellLit", [](KORVEL& net) { net.RetinaRight[12][12] = 0.5f; }},
        // Joint normalisation: one afferent sum over both eyes, with a second eye that sees,
        // with a dark one, and with a NaN in the right retina.
        RightEyeCase{"JointNormalisationIndependentEyes",
                     [](KORVEL& net) {
                         net.RightEye = RightEyeInput::Independent;
                         net.Input.AfferentNormalisation = AfferentNormalisationRule::Joint;
                     }},
        RightEyeCase{"JointNormalisationDarkRightEye",
                     [](KORVEL& net) { net.Input.AfferentNormalisation = AfferentNormalisationRule::Joint; }},
        RightEyeCase{"JointNormalisationRetinaRightNaN",
                     [](KORVEL& net) {
                         net.Input.AfferentNormalisation = AfferentNormalisationRule::Joint;
                         net.RetinaRight[5][6] = NaN;
                     }},
        RightEyeCase{"RetinaRightCornerLit", [](KORVEL& net) { net.RetinaRight[0][23] = 1.0f; }},
        RightEyeCase{"RetinaRightNaN", [](KORVEL& net) { net.RetinaRight[5][6] = NaN; }},
        RightEyeCase{"AffRightInfinite", [](KORVEL& net) { net.AffRight[30][30][10][10] = Infinity; }},
        RightEyeCase{"AffRightNaNAtACornerUnit", [](KORVEL& net) { net.AffRight[0][0][0][0] = NaN; }},
        // The condition kept with unusual values: zeros of the other sign, huge and tiny weights.
        RightEyeCase{"RetinaRightNegativeZero",
                     [](KORVEL& net) {
                         for (auto& row : net.RetinaRight)
                             for (float& x : row)
                                 x = -0.0f;
                     }},
        RightEyeCase{"AffRightNegativeZerosAndHugeWeights",
                     [](KORVEL& net) {
                         for (int a = net.AffFirst(36); a <= net.AffLast(36); ++a)
                             for (int b = net.AffFirst(36); b <= net.AffLast(36); ++b)
                                 net.AffRight[36][36][a][b] = (a + b) % 2 ? -0.0f : 3e38f;
                     }},
        RightEyeCase{"AffLeftSubnormalWeights",
                     [](KORVEL& net) {
                         for (int a = net.AffFirst(20); a <= net.AffLast(20); ++a)
                             for (int b = net.AffFirst(50); b <= net.AffLast(50); ++b)
                                 net.AffLeft[20][50][a][b] = (a * 24 + b) % 3 ? 1e-40f : -1e-42f;
                     }}),
    [](const ::testing::TestParamInfo<RightEyeCase>& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace kerneltest
