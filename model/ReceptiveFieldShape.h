// The shape of a unit's receptive field: centre, long axis and elongation of the positive
// part of its left afferent window (negative weights count as 0), from the moments of
// that part normalised by its mass. Reads the receptive field (ReceptiveFieldWeight: the
// left afferent weights, or ON less OFF where the retinas show those channels).
#pragma once

#include <vector>

#include "model/Constants.h"
#include "model/Korvelmodel.h"

namespace korvel {

struct ReceptiveFieldShape {
    // Centre of mass, absolute retina row and column (within the window).
    double centreRow = 0;
    double centreCol = 0;
    // Long axis, radians in [0, π): the direction (cos axis, −sin axis) in (row, column) of
    // the eigenvector of the larger eigenvalue of the second-moment matrix about the
    // centre, the convention of PaintInput's angle; 0 where the two eigenvalues are equal
    // (their difference at most 1e-12 × the larger, e.g. a round field or a single cell).
    double axis = 0;
    // sqrt(larger / smaller eigenvalue), ≥ 1; inf where the smaller is at most 1e-12 × the
    // larger (a line, or a single positive weight).
    double elongation = 1;
};

// Shape of unit (row, col). Sums in double, rows then columns ascending: the centre
// first, then the second moments about it. A window without a positive weight gives nan
// for centre, axis and elongation.
ReceptiveFieldShape MeasureReceptiveFieldShape(const KORVEL& net, int row, int col);

// Shapes of every unit at least `margin` rows and columns from the sheet's borders,
// rows then columns ascending (the order of MeasureGratingMap).
std::vector<ReceptiveFieldShape> MeasureReceptiveFieldShapes(const KORVEL& net, int margin = DefaultMapMargin);

}  // namespace korvel
