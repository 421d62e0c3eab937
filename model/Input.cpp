// Oriented Gaussian spots on the left retina.
#include <cmath>
#include <numbers>

#include "model/Korvelmodel.h"
#include "Spot.h"

using namespace korvel;

void KORVEL::PaintInput(int centreRow, int centreCol, float angle)
{
    const double cosAngle = std::cos(static_cast<double>(angle));
    const double sinAngle = std::sin(static_cast<double>(angle));
    for (int i = 0; i < RetinaSize; ++i) {
        for (int j = 0; j < RetinaSize; ++j) {
            RetinaLeft[i][j] = SpotValue(i - centreRow, j - centreCol, cosAngle, sinAngle, SigmaLong, SigmaShort);
        }
    }
}

void KORVEL::PresentRandomInput()
{
    const float angle = static_cast<float>(RandomUniform() * std::numbers::pi);
    const int centreRow = RandomInteger() % RetinaSize;
    const int centreCol = RandomInteger() % RetinaSize;
    PaintInput(centreRow, centreCol, angle);
}
