// Oriented Gaussian spots on the retinas.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/Korvelmodel.h"
#include "Spot.h"

using namespace korvel;

namespace {
// PaintInput's spot, on either retina.
void PaintSpot(const KORVEL& net, float (&retina)[KORVEL::R][KORVEL::R], int centreRow, int centreCol, float angle)
{
    const double cosAngle = std::cos(static_cast<double>(angle));
    const double sinAngle = std::sin(static_cast<double>(angle));
    for (int i = 0; i < net.RetinaSize; ++i) {
        for (int j = 0; j < net.RetinaSize; ++j) {
            retina[i][j] = SpotValue(i - centreRow, j - centreCol, cosAngle, sinAngle, net.SigmaLong, net.SigmaShort);
        }
    }
}

// Three draws: an angle in [0, pi], a centre row and a centre column; then the spot.
void PaintRandomSpot(const KORVEL& net, float (&retina)[KORVEL::R][KORVEL::R])
{
    const float angle = static_cast<float>(RandomUniform() * std::numbers::pi);
    const int centreRow = RandomInteger() % net.RetinaSize;
    const int centreCol = RandomInteger() % net.RetinaSize;
    PaintSpot(net, retina, centreRow, centreCol, angle);
}
}  // namespace

void KORVEL::PaintInput(int centreRow, int centreCol, float angle)
{
    PaintSpot(*this, RetinaLeft, centreRow, centreCol, angle);
}

void KORVEL::PresentRandomInput()
{
    PaintRandomSpot(*this, RetinaLeft);
    switch (RightEye) {
    case RightEyeInput::Dark:
        break;
    case RightEyeInput::Same:
        std::copy(&RetinaLeft[0][0], &RetinaLeft[0][0] + R * R, &RetinaRight[0][0]);
        break;
    case RightEyeInput::Independent:
        PaintRandomSpot(*this, RetinaRight);
        break;
    }
}
