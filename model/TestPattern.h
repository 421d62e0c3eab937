// A test pattern shown to the network without learning: a spot as PaintInput draws it, or
// a sine grating, on the left eye with the right eye dark, settled as an iteration
// settles. Afterwards the network is exactly as before, bytes and all: both retinas,
// Activity, PrevActivity, every weight, StepCount and the generator's state.
#pragma once

#include <vector>

#include "model/Korvelmodel.h"

namespace korvel {

struct TestPattern {
    enum class Kind { Spot, Grating };
    Kind kind = Kind::Spot;
    // Spot: centre retina cell and angle (radians), as PaintInput takes them.
    int row = 12;
    int col = 12;
    float angle = 0.0f;
    // Grating: 0.5 + 0.5·cos(2π/period · (a·sin θ + b·cos θ) + phase) at retina cell (a, b),
    // θ = angle, evaluated in double and stored as float.
    double period = 6.0;
    double phase = 0.0;
};

// The retinas the pattern was shown on and the settled activity, row-major.
struct PatternResponse {
    std::vector<float> left;
    std::vector<float> right;
    std::vector<float> activity;
};

// Copies of the network's two retinas and its Activity as they are now.
PatternResponse CopySheets(const KORVEL& net);

// The grating's value at retina cell (a, b), as it is painted.
float GratingValue(const TestPattern& pattern, int a, int b);

// Paints the pattern, settles the sheet (SettlePasses passes, pumping as settling does)
// and restores the network. The caller keeps other handlers off the network meanwhile.
PatternResponse SettleTestPattern(KORVEL& net, const TestPattern& pattern);

}  // namespace korvel
