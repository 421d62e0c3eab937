// One training iteration and the orientation preference of a unit.
#include "FastKernels.h"
#include "model/Korvelmodel.h"

void KORVEL::Iterate()
{
    if (LogStream)
        std::fprintf(LogStream, "step[%d] started\n", StepCount);
    Settle(SettlePasses);
    Learn();
    ++StepCount;
}

float KORVEL::PreferredOrientation(int row, int col) { return FastPreferredOrientation(*this, row, col); }
