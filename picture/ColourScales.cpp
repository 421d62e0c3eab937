/*
 * Turns numbers into opaque colours for angles, fractions and signed values. Inputs are first
 * folded or limited to a fixed range, then either scaled to 0 … 255 by Channel or mixed between
 * two colours by Blend, both rounding to nearest.
 */
#include "picture/ColourScales.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvel {

namespace {

// nan counts as 0.
int Channel(double fraction) { return fraction > 0 ? static_cast<int>(std::lround(255 * std::min(fraction, 1.0))) : 0; }

// The channel between `from` and `to` at `fraction` of the way.
int Blend(int from, int to, double fraction) { return static_cast<int>(std::lround(from + (to - from) * fraction)); }

QRgb Blend(QRgb from, QRgb to, double fraction)
{
    return qRgb(Blend(qRed(from), qRed(to), fraction), Blend(qGreen(from), qGreen(to), fraction),
                Blend(qBlue(from), qBlue(to), fraction));
}

}  // namespace

// Angles that differ by π share a hue, and value sets the brightness. For π/4 at value 1, hue is
// 1.5, so sector 1 gives (128, 255, 0).
QRgb OrientationHue(double angle, double value)
{
    using std::numbers::pi;
    if (!std::isfinite(angle))
        return qRgb(0, 0, 0);
    const double folded = angle - pi * std::floor(angle / pi);  // [0, π]
    // A tiny negative angle can round up to folded = π; fmod turns that 6 back into 0.
    const double hue = std::fmod(folded / pi * 6, 6.0);        // sixths of the circle, [0, 6)
    const int sector = static_cast<int>(hue);
    const double rising = hue - sector;  // the channel that grows within the sector
    const double falling = 1 - rising;
    double r = 0, g = 0, b = 0;
    switch (sector) {
    case 0: r = 1, g = rising; break;
    case 1: r = falling, g = 1; break;
    case 2: g = 1, b = rising; break;
    case 3: g = falling, b = 1; break;
    case 4: r = rising, b = 1; break;
    default: r = 1, b = falling; break;
    }
    const double v = std::clamp(value, 0.0, 1.0);
    return qRgb(Channel(v * r), Channel(v * g), Channel(v * b));
}

QRgb FractionGrey(double fraction)
{
    const int g = Channel(fraction);
    return qRgb(g, g, g);
}

QRgb DivergingColour(double value, double limit)
{
    constexpr QRgb white = 0xffffffffu;
    // Written as a negation so that a nan limit also gives white.
    if (!(limit > 0) || std::isnan(value))
        return white;
    const double fraction = std::min(std::abs(value) / limit, 1.0);
    return Blend(white, value < 0 ? DivergingNegative : DivergingPositive, fraction);
}

QRgb SequentialColour(double fraction)
{
    constexpr QRgb stops[] = {0xff440154u, 0xff3b528bu, 0xff21918cu, 0xff5ec962u, 0xfffde725u};
    constexpr int last = static_cast<int>(std::size(stops)) - 1;
    const double position = (fraction > 0 ? std::min(fraction, 1.0) : 0.0) * last;
    // Fraction 1 gives position 4; capping stop at 3 blends fully to the last colour instead of
    // reading past the array. Position 2.4 blends 0.4 of the way from stop 2 to stop 3.
    const int stop = std::min(static_cast<int>(position), last - 1);
    return Blend(stops[stop], stops[stop + 1], position - stop);
}

}  // namespace korvel
