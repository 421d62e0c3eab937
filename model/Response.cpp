// Unit responses and settling of the sheet. A single unit's response is the reference
// kernel's; a pass and settling run the fast kernels (FastResponse.cpp).
#include "FastKernels.h"
#include "model/Korvelmodel.h"
#include "ReferenceKernels.h"

using namespace korvel;

double KORVEL::UnitResponse(bool lateral, int row, int col) { return ReferenceUnitResponse(*this, lateral, row, col); }

void KORVEL::ComputeSheet(bool lateral) { FastComputeSheet(*this, lateral); }

void KORVEL::Settle(int passes) { FastSettle(*this, passes); }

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
