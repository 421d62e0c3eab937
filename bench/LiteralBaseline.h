// The plain literal baseline of the kernel benchmarks (LiteralBaseline.cpp).
#pragma once

#include "model/Korvelmodel.h"

namespace korvel {

// One training iteration on the input that lies on the retinas (settling, learning,
// StepCount + 1) as plain loops on the calling thread: no pump, no log line.
void LiteralIterate(KORVEL& net);

}  // namespace korvel
