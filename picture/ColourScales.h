// The colour scales of the map pictures, each defined once for the trainer and the window.
// Channels are rounded to the nearest of 0 … 255 (halves away from zero); values outside a
// scale's range take its end colour; nan takes the colour of 0 (black for a hue).
#pragma once

#include <QRgb>

namespace korvel {

// Orientation as hue: hue = angle / π × 360° (angle taken modulo π, so 0 and π meet in
// red), full saturation, brightness `value` in [0, 1]. Each channel is 255 · value · f with
// f the usual piecewise-linear hue ramp: 0° red, 60° yellow, 120° green, 180° cyan, 240°
// blue, 300° magenta.
QRgb OrientationHue(double angle, double value = 1.0);

// A fraction in [0, 1] as grey: black at 0, white at 1.
QRgb FractionGrey(double fraction);

// A signed value on a scale symmetric about 0: white at 0, blending linearly to
// DivergingNegative at −limit and DivergingPositive at +limit; +v and −v lie equally far
// from white. White everywhere when limit is not above 0.
inline constexpr QRgb DivergingNegative = 0xff2166acu;  // (33, 102, 172)
inline constexpr QRgb DivergingPositive = 0xffb2182bu;  // (178, 24, 43)
QRgb DivergingColour(double value, double limit);

// A fraction in [0, 1] on a dark-to-bright scale that stays readable in grey: linear
// between five stops, dark violet (68, 1, 84) at 0, (59, 82, 139), (33, 145, 140),
// (94, 201, 98) and yellow (253, 231, 37) at 1.
QRgb SequentialColour(double fraction);

}  // namespace korvel
