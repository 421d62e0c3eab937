// The model's fixed numbers, each defined once: sheet sizes, the map margin and the test
// angles of a map measurement. The parameters and their defaults are in Parameters.h.
#pragma once

#include <numbers>

namespace korvel {

// Array extents of the network; its CortexSize and RetinaSize fields carry the same numbers.
inline constexpr int CortexSide = 72;
inline constexpr int RetinaSide = 24;

// Rows and columns at each border of the sheet that a map leaves out by default: the map
// covers units DefaultMapMargin … CortexSize − DefaultMapMargin − 1 in both directions.
inline constexpr int DefaultMapMargin = 18;
// Side of a map with the default margin: 36 units.
inline constexpr int DefaultMapSide = CortexSide - 2 * DefaultMapMargin;

// A map measurement tries TestAngleCount angles, TestAngle(k) = k·pi/TestAngleCount held
// as a float, k = 0 … TestAngleCount − 1.
inline constexpr int TestAngleCount = 24;
constexpr float TestAngle(int k) { return static_cast<float>(k * std::numbers::pi / TestAngleCount); }

}  // namespace korvel
