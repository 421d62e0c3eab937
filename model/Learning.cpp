// Hebbian learning with divisive normalisation of each weight group: the reference kernel.
#include "Korvelmodel.h"

namespace {
// A group whose float sum is exactly zero has no defined quotient; its numerators are
// kept undivided so that no infinity or NaN enters the weights.
float Normalised(double numerator, float groupSum)
{
    return static_cast<float>(groupSum == 0.0f ? numerator : numerator / groupSum);
}
}  // namespace

void KORVEL::Learn()
{
    const double rateAff = AfferentRate(StepCount);
    const double rateExc = ExcRate(StepCount);
    const double rateInh = InhRate(StepCount);
    for (int row = 0; row < CortexSize; ++row) {
        for (int col = 0; col < CortexSize; ++col) {
            const double y = Activity[row][col];
            float leftSum = 0.0f, rightSum = 0.0f, coreSum = 0.0f, ringSum = 0.0f;
            float(&affLeft)[R][R] = AffLeft[row][col];
            float(&affRight)[R][R] = AffRight[row][col];
            float(&latExc)[N][N] = LatExc[row][col];
            float(&latInh)[N][N] = LatInh[row][col];

            for (int a = AffFirst(row); a <= AffLast(row); ++a) {
                for (int b = AffFirst(col); b <= AffLast(col); ++b) {
                    leftSum = static_cast<float>(((rateAff * y) * RetinaLeft[a][b] + affLeft[a][b]) + leftSum);
                    rightSum = static_cast<float>(((rateAff * y) * RetinaRight[a][b] + affRight[a][b]) + rightSum);
                }
            }
            for (int a = AffFirst(row); a <= AffLast(row); ++a) {
                for (int b = AffFirst(col); b <= AffLast(col); ++b) {
                    affLeft[a][b] = Normalised((rateAff * y) * RetinaLeft[a][b] + affLeft[a][b], leftSum);
                    affRight[a][b] = Normalised((rateAff * y) * RetinaRight[a][b] + affRight[a][b], rightSum);
                }
            }
            for (int k = LatFirst(row); k <= LatLast(row); ++k) {
                for (int l = LatFirst(col); l <= LatLast(col); ++l) {
                    if (InCore(row, col, k, l))
                        coreSum = static_cast<float>(((rateExc * y) * Activity[k][l] + latExc[k][l]) + coreSum);
                    else
                        ringSum = static_cast<float>(((rateInh * y) * Activity[k][l] + latInh[k][l]) + ringSum);
                }
            }
            for (int k = LatFirst(row); k <= LatLast(row); ++k) {
                for (int l = LatFirst(col); l <= LatLast(col); ++l) {
                    if (InCore(row, col, k, l))
                        latExc[k][l] = Normalised((rateExc * y) * Activity[k][l] + latExc[k][l], coreSum);
                    else
                        latInh[k][l] = Normalised((rateInh * y) * Activity[k][l] + latInh[k][l], ringSum);
                }
            }
        }
    }
}
