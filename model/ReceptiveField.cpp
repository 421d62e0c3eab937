/*
 * Reads one unit's afferent weights, as one value per retina cell or as text in two files laid out
 * alike. The weight functions index the arrays unchecked, so a unit of unknown origin has to pass
 * IsUnitOfSheet first.
 */
#include "model/ReceptiveField.h"

#include "model/OutputFile.h"

namespace korvel {

bool IsUnitOfSheet(const KORVEL& net, int row, int col)
{
    return row >= 0 && row < net.CortexSize && col >= 0 && col < net.CortexSize;
}

double ReceptiveFieldWeight(const KORVEL& net, int row, int col, int a, int b)
{
    // Held in double so that the subtraction runs in double too; ON 0.25 and OFF 0.75 give −0.5,
    // so callers must expect negative weights.
    const double on = net.AffLeft[row][col][a][b];
    return net.RightEye == RightEyeInput::Off ? on - net.AffRight[row][col][a][b] : on;
}

bool WriteReceptiveField(const KORVEL& net, int row, int col, const std::string& leftPath,
                         const std::string& rightPath, std::string& error)
{
    ReplacingFile left(leftPath);
    if (!left.Stream()) {
        error = left.Error();
        return false;
    }
    ReplacingFile right(rightPath);
    if (!right.Stream()) {
        error = right.Error();
        return false;
    }
    // The bounds are absolute retina indices, and one loop fills both files, so equal positions in
    // them mean the same cell.
    for (int d = net.AffFirst(row); d <= net.AffLast(row); ++d) {
        for (int l = net.AffFirst(col); l <= net.AffLast(col); ++l) {
            std::fprintf(left.Stream(), "%5.3f ", static_cast<double>(net.AffLeft[row][col][d][l]));
            std::fprintf(right.Stream(), "%5.3f ", static_cast<double>(net.AffRight[row][col][d][l]));
        }
        std::fprintf(left.Stream(), "\n");
        std::fprintf(right.Stream(), "\n");
    }
    if (!left.Commit()) {
        error = left.Error();
        return false;
    }
    if (!right.Commit()) {
        error = right.Error();
        return false;
    }
    return true;
}

}  // namespace korvel
