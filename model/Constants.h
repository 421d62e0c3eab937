// The model's fixed numbers, each defined once: sheet sizes, the construction defaults,
// the map margin and the test angles of a map measurement.
#pragma once

#include <numbers>

namespace korvel {

// Array extents of the network; its CortexSize and RetinaSize fields carry the same numbers.
inline constexpr int CortexSide = 72;
inline constexpr int RetinaSide = 24;

// The parameters a network is constructed with.
struct NetworkParameters {
    float SigmaLong;     // long and short deviation of an input spot, retina cells
    float SigmaShort;
    float GammaExc;      // strength of lateral excitation and inhibition
    float GammaInh;
    int AffRadius;       // afferent window radius, retina cells
    int SettlePasses;    // passes of one settling, the first afferent-only
    int ExcRadius;       // excitatory core radius, cortex cells
    int InhRadius;       // lateral window radius, cortex cells
};
inline constexpr NetworkParameters DefaultParameters{7.5f, 1.5f, 0.9f, 0.9f, 6, 4, 3, 7};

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
