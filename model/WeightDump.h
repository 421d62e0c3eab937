// The raw weight dump: the four weight sets at their window positions only.
#pragma once

#include <cstdio>

#include "model/Korvelmodel.h"

namespace korvel {

// Number of floats WriteWeights writes for a network of the default sizes.
constexpr long WeightDumpFloats = 656100L * 2 + 1048576L;

// Writes little-endian float32 values, units in row-major order; per unit its left
// afferent window, its right afferent window (rows, then columns, ascending), then its
// lateral window in one sweep with Lateral at core and Lateral at ring positions.
void WriteWeights(const KORVEL& net, FILE* out);

}  // namespace korvel
