/*
 * Measures the preferred orientation of the units inside a map margin, finds those that gave no
 * answer, and turns angles into grey levels. The angles from MeasureOrientationMap go, with the
 * same margin, to ResponsiveUnits, whose flags CountUnresponsive tallies. Measuring and rechecking
 * both hold a RightEyeDark guard for their whole duration.
 */
#include "model/OrientationMap.h"

#include <algorithm>
#include <cstring>
#include <numbers>

#include "FastKernels.h"
#include "model/ChannelMeasurement.h"
#include "model/InputPresentation.h"

namespace korvel {

using std::numbers::pi;

// The copy is made in the initialiser list, so before the body's Fill blanks the sheet.
RightEyeDark::RightEyeDark(KORVEL& net) : net_(net), saved_(net.RetinaRight) { net.RetinaRight.Fill(0.0f); }

RightEyeDark::~RightEyeDark() { net_.RetinaRight.CopyFrom(saved_); }

std::vector<float> MeasureOrientationMap(KORVEL& net, int margin, FILE* log, const UnitMeasured& measured)
{
    const RightEyeDark dark(net);
    if (Filtered(net))
        return ChannelMeasureOrientationMap(net, margin, log, measured);
    return FastMeasureOrientationMap(net, margin, log, measured);
}

int CountUnresponsive(KORVEL& net, int margin, const std::vector<float>& angles)
{
    const std::vector<bool> responsive = ResponsiveUnits(net, margin, angles);
    return static_cast<int>(std::count(responsive.begin(), responsive.end(), false));
}

std::vector<bool> ResponsiveUnits(KORVEL& net, int margin, const std::vector<float>& angles)
{
    const RightEyeDark dark(net);
    const Sheet retina = net.RetinaLeft;
    std::vector<bool> responsive;
    std::size_t i = 0;
    for (int r = margin; r < net.CortexSize - margin; ++r) {
        for (int c = margin; c < net.CortexSize - margin; ++c, ++i) {
            bool answers = true;
            // at() throws std::out_of_range when `angles` is shorter than the margin implies.
            if (angles.at(i) == 0.0f) {
                // A unit whose best angle is 0 either answered the angle-0 spot best or none.
                ShowTestSpot(net, net.RetinalCentre(r), net.RetinalCentre(c), 0.0f);
                answers = static_cast<float>(net.UnitResponse(false, r, c)) != 0.0f;
            }
            responsive.push_back(answers);
        }
    }
    net.RetinaLeft.CopyFrom(retina);
    return responsive;
}

int OrientationGrey(float angle)
{
    // Angles past π/2 are mirrored, so 3π/4 shows like π/4: 0.25 × 255 × 2 = 127.5, cut to 127.
    const float folded = angle > pi / 2 ? static_cast<float>(pi - angle) : angle;
    return static_cast<int>((1 / pi) * folded * 255 * 2);
}

}  // namespace korvel
