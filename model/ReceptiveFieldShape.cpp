/*
 * Sums up a unit's afferent window in two sweeps: the first finds mass and centre, the second the
 * spread about that centre, whose 2×2 matrix is then solved in closed form. The sheet-wide
 * function repeats this unit by unit.
 */
#include "model/ReceptiveFieldShape.h"
#include "model/ReceptiveField.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace korvel {

using std::numbers::pi;

ReceptiveFieldShape MeasureReceptiveFieldShape(const KORVEL& net, int row, int col)
{
    const int firstRow = net.AffFirst(row), lastRow = net.AffLast(row);
    const int firstCol = net.AffFirst(col), lastCol = net.AffLast(col);
    auto positive = [&](int a, int b) { return std::max(ReceptiveFieldWeight(net, row, col, a, b), 0.0); };

    double mass = 0, rowSum = 0, colSum = 0;
    for (int a = firstRow; a <= lastRow; ++a) {
        for (int b = firstCol; b <= lastCol; ++b) {
            const double w = positive(a, b);
            mass += w;
            rowSum += w * a;
            colSum += w * b;
        }
    }
    ReceptiveFieldShape shape;
    // The negated test also catches a NaN mass, which `mass <= 0` would let through to the
    // divisions.
    if (!(mass > 0)) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan, nan, nan};
    }
    shape.centreRow = rowSum / mass;
    shape.centreCol = colSum / mass;

    double rowRow = 0, colCol = 0, rowCol = 0;
    for (int a = firstRow; a <= lastRow; ++a) {
        for (int b = firstCol; b <= lastCol; ++b) {
            const double w = positive(a, b);
            const double dr = a - shape.centreRow, dc = b - shape.centreCol;
            rowRow += w * dr * dr;
            colCol += w * dc * dc;
            rowCol += w * dr * dc;
        }
    }
    rowRow /= mass;
    colCol /= mass;
    rowCol /= mass;

    // The eigenvalues are mean ± radius. Equal weights at (0, 0) and (1, 1) make all three moments
    // 0.25, so the eigenvalues are 0.5 and 0, the axis 3π/4 and the elongation infinite.
    const double mean = (rowRow + colCol) / 2;
    const double half = (rowRow - colCol) / 2;
    const double radius = std::sqrt(half * half + rowCol * rowCol);
    const double larger = mean + radius, smaller = mean - radius;

    // The larger eigenvector lies at ½·atan2(2·rowCol, rowRow − colCol) from the row axis
    // towards the column axis; the axis angle turns the other way, (cos a, −sin a).
    if (larger - smaller > 1e-12 * larger) {
        double axis = std::atan2(-2 * rowCol, rowRow - colCol) / 2;
        // Half of atan2 lies in [−π/2, π/2]; adding π keeps the same line.
        if (axis < 0)
            axis += pi;
        // A tiny negative angle plus π can round to π itself, which folds back to 0; −0.0 becomes
        // plain 0.
        shape.axis = axis >= pi || axis == 0 ? 0.0 : axis;
    }
    // Also catches a smaller eigenvalue that rounding made slightly negative, before the square
    // root.
    shape.elongation = smaller <= 1e-12 * larger ? std::numeric_limits<double>::infinity() : std::sqrt(larger / smaller);
    return shape;
}

std::vector<ReceptiveFieldShape> MeasureReceptiveFieldShapes(const KORVEL& net, int margin)
{
    std::vector<ReceptiveFieldShape> shapes;
    // A margin of half the sheet or more gives an empty vector.
    for (int r = margin; r < net.CortexSize - margin; ++r)
        for (int c = margin; c < net.CortexSize - margin; ++c)
            shapes.push_back(MeasureReceptiveFieldShape(net, r, c));
    return shapes;
}

}  // namespace korvel
