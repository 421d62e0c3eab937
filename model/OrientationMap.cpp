#include "model/OrientationMap.h"

#include <cstring>
#include <numbers>

#include "FastKernels.h"

namespace korvel {

using std::numbers::pi;

std::vector<float> MeasureOrientationMap(KORVEL& net, int margin, FILE* log, const UnitMeasured& measured)
{
    return FastMeasureOrientationMap(net, margin, log, measured);
}

int CountUnresponsive(KORVEL& net, int margin, const std::vector<float>& angles)
{
    float retina[KORVEL::R][KORVEL::R];
    std::memcpy(retina, net.RetinaLeft, sizeof retina);
    int count = 0;
    std::size_t i = 0;
    for (int r = margin; r < net.CortexSize - margin; ++r) {
        for (int c = margin; c < net.CortexSize - margin; ++c, ++i) {
            if (angles.at(i) != 0.0f)
                continue;
            // A unit whose best angle is 0 either answered the angle-0 spot best or none.
            net.PaintInput(net.RetinalCentre(r), net.RetinalCentre(c), 0.0f);
            if (static_cast<float>(net.UnitResponse(false, r, c)) == 0.0f)
                ++count;
        }
    }
    std::memcpy(net.RetinaLeft, retina, sizeof retina);
    return count;
}

int OrientationGrey(float angle)
{
    const float folded = angle > pi / 2 ? static_cast<float>(pi - angle) : angle;
    return static_cast<int>((1 / pi) * folded * 255 * 2);
}

}  // namespace korvel
