// Learning, one training iteration and the orientation preference of a unit. Learning is
// Hebbian with divisive normalisation of each weight group: the fast kernel
// (FastLearning.cpp); ReferenceLearn (ReferenceKernels.cpp) reads as the algorithm.
#include "FastKernels.h"
#include "model/ChannelMeasurement.h"
#include "model/InputPresentation.h"
#include "model/Korvelmodel.h"
#include "model/OrientationMap.h"

using namespace korvel;

void KORVEL::Learn() { FastLearn(*this); }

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
    if (Filtered(*this))
        return ChannelPreferredOrientation(*this, row, col);
    const RightEyeDark dark(*this);
    return FastPreferredOrientation(*this, row, col);
}
