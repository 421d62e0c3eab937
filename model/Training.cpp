// One training iteration and the orientation preference of a unit.
#include "Korvelmodel.h"

namespace {
constexpr double Pi = 3.141592653589793;
constexpr int TestAngles = 24;
}  // namespace

void KORVEL::Iterate()
{
    if (LogStream)
        std::fprintf(LogStream, "step[%d] started\n", StepCount);
    Settle(SettlePasses);
    Learn();
    ++StepCount;
}

float KORVEL::PreferredOrientation(int row, int col)
{
    float bestResponse = 0.0f;
    float bestAngle = 0.0f;
    for (int k = 0; k < TestAngles; ++k) {
        const float angle = static_cast<float>(k * Pi / TestAngles);
        PaintInput(RetinalCentre(row), RetinalCentre(col), angle);
        const float response = static_cast<float>(UnitResponse(false, row, col));
        if (response > bestResponse) {
            bestResponse = response;
            bestAngle = angle;
        }
    }
    return bestAngle;
}
