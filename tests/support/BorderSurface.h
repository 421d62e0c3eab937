// The reference for the grating measurement's first step: a receptive-field window less the
// smooth surface that follows its border, worked out from the definition and solved
// exactly, for tests to compute grating responses of their own.
#pragma once

#include <vector>

namespace korvel {

// `window` (rows × cols, row-major) less its border surface: the border loop clockwise from
// the top-left cell, each border cell's level the mean of the 2·⌊L/4⌋ + 1 loop cells centred
// on it, the interior harmonic (each cell the mean of its four neighbours), solved by
// Gaussian elimination on the banded system. A window with fewer than three rows or
// columns only loses its mean.
std::vector<double> LessBorderSurface(std::vector<double> window, int rows, int cols);

}  // namespace korvel
