// The value of an oriented Gaussian spot at one retina cell. PaintInput paints it on the
// whole retina; the orientation measurement tabulates it once per test angle and cell
// offset. Both use this one function, so a tabulated value is the painted value, bit for bit.
#pragma once

#include <cmath>

namespace korvel {

// Spot value at row offset dr and column offset dc from the centre cell, for the angle
// whose cosine and sine (double precision) are given.
inline float SpotValue(int dr, int dc, double cosAngle, double sinAngle, float sigmaLong, float sigmaShort)
{
    float u = static_cast<float>(dr * cosAngle - dc * sinAngle);
    u = static_cast<float>(static_cast<double>(u) / sigmaLong);
    float v = static_cast<float>(dr * sinAngle + dc * cosAngle);
    v = static_cast<float>(static_cast<double>(v) / sigmaShort);
    const double exponent = -static_cast<double>(u) * u - static_cast<double>(v) * v;
    return static_cast<float>(std::exp(exponent));
}

}  // namespace korvel
