// Oriented Gaussian spots on the left retina.
#include <cmath>

#include "Korvelmodel.h"

namespace {
constexpr double Pi = 3.141592653589793;
}

void KORVEL::PaintInput(int centreRow, int centreCol, float angle)
{
    const double cosAngle = std::cos(static_cast<double>(angle));
    const double sinAngle = std::sin(static_cast<double>(angle));
    for (int i = 0; i < RetinaSize; ++i) {
        for (int j = 0; j < RetinaSize; ++j) {
            const int dr = i - centreRow;
            const int dc = j - centreCol;
            float u = static_cast<float>(dr * cosAngle - dc * sinAngle);
            u = static_cast<float>(static_cast<double>(u) / SigmaLong);
            float v = static_cast<float>(dr * sinAngle + dc * cosAngle);
            v = static_cast<float>(static_cast<double>(v) / SigmaShort);
            const double exponent = -static_cast<double>(u) * u - static_cast<double>(v) * v;
            RetinaLeft[i][j] = static_cast<float>(std::exp(exponent));
        }
    }
}

void KORVEL::PresentRandomInput()
{
    const float angle = static_cast<float>(RandomUniform() * Pi);
    const int centreRow = RandomInteger() % RetinaSize;
    const int centreCol = RandomInteger() % RetinaSize;
    PaintInput(centreRow, centreCol, angle);
}
