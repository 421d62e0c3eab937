// A test pattern shown to the network without learning: a spot as PaintInput draws it, a
// sine grating or a patch of a picture, on the left eye with the right eye dark, settled
// as an iteration settles. Where the network's inputs pass through the retina's filter,
// the pattern does too: its ON channel on the left retina and, with RightEye off, its OFF
// channel on the right one. Afterwards the network is exactly as before, bytes and all: both retinas,
// Activity, PrevActivity, every weight, StepCount and the generator's state.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/InputImages.h"
#include "model/Korvelmodel.h"

namespace korvel {

struct TestPattern {
    enum class Kind { Spot, Grating, Picture };
    Kind kind = Kind::Spot;
    // Spot: centre retina cell and angle (radians), as PaintInput takes them. Picture: the
    // patch's top row and left column in the picture.
    int row = 12;
    int col = 12;
    float angle = 0.0f;
    // Grating: 0.5 + 0.5·cos(2π/period · (a·sin θ + b·cos θ) + phase) at retina cell (a, b),
    // θ = angle, evaluated in double and stored as float.
    double period = 6.0;
    double phase = 0.0;
    // Picture: the picture (InputImages.h), at least RetinaSize on a side.
    std::shared_ptr<const GreyImage> picture;
};

// Why `pattern` cannot be shown to `net` (a picture missing, or its patch not wholly
// inside the picture), or an empty string.
std::string TestPatternFault(const KORVEL& net, const TestPattern& pattern);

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
// The pattern must be one that TestPatternFault passes.
PatternResponse SettleTestPattern(KORVEL& net, const TestPattern& pattern);

}  // namespace korvel
