// Unit responses and settling of the sheet: the reference kernels, written as the
// model's algorithm reads.
#include <cstring>

#include "Korvelmodel.h"

double KORVEL::UnitResponse(bool lateral, int row, int col)
{
    PumpMessages();
    float s = 0.0f;
    for (int i = AffFirst(row); i <= AffLast(row); ++i) {
        for (int j = AffFirst(col); j <= AffLast(col); ++j) {
            s = static_cast<float>(s + static_cast<double>(RetinaLeft[i][j]) * AffLeft[row][col][i][j]);
            s = static_cast<float>(s + static_cast<double>(RetinaRight[i][j]) * AffRight[row][col][i][j]);
        }
    }
    if (lateral) {
        for (int k = LatFirst(row); k <= LatLast(row); ++k) {
            for (int l = LatFirst(col); l <= LatLast(col); ++l) {
                if (InCore(row, col, k, l))
                    s = static_cast<float>(s + (static_cast<double>(GammaExc) * LatExc[row][col][k][l]) * PrevActivity[k][l]);
                else
                    s = static_cast<float>(s - (static_cast<double>(GammaInh) * LatInh[row][col][k][l]) * PrevActivity[k][l]);
            }
        }
    }
    return Sigmoid(s);
}

void KORVEL::ComputeSheet(bool lateral)
{
    for (int row = 0; row < CortexSize; ++row)
        for (int col = 0; col < CortexSize; ++col)
            Activity[row][col] = static_cast<float>(UnitResponse(lateral, row, col));
}

void KORVEL::Settle(int passes)
{
    for (int pass = 0; pass < passes; ++pass) {
        if (pass > 0)
            std::memcpy(PrevActivity, Activity, sizeof Activity);
        ComputeSheet(pass > 0);
    }
}

double KORVEL::Sigmoid(float x) const
{
    const double lower = LowerThreshold(StepCount);
    const double upper = UpperThreshold(StepCount);
    if (x < lower)
        return 0.0;
    if (x > upper)
        return 1.0;
    return (x - lower) / (upper - lower);
}
