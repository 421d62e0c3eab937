// Construction, window terms and schedules of the network. The initial weights are
// drawn by the fast kernel (FastConstruction.cpp).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "FastKernels.h"
#include "model/Korvelmodel.h"
#include "ReferenceKernels.h"

using namespace korvel;

KORVEL::KORVEL(const korvel::Parameters& parameters)
{
    // Sizes, windows and sheets must be in place before the weights are drawn into this object.
    SetParametersAndClearSheets(parameters);
    FastDrawWeights(*this);
}

KORVEL::KORVEL(ReferenceConstruction, const korvel::Parameters& parameters)
{
    SetParametersAndClearSheets(parameters);
    ReferenceDrawWeights(*this);
}

// Shared by both constructors, which differ only in the kernel that draws the weights. The sizes
// and radii are assigned first because the window functions called below read the members, not p.
void KORVEL::SetParametersAndClearSheets(const korvel::Parameters& p)
{
    SigmaLong = p.SigmaLong;
    SigmaShort = p.SigmaShort;
    GammaExc = p.GammaExc;
    GammaInh = p.GammaInh;
    CortexSize = p.CortexSize;
    RetinaSize = p.RetinaSize;
    AffRadius = p.AffRadius;
    SettlePasses = p.SettlePasses;
    StepCount = 0;
    ExcRadius = p.ExcRadius;
    InhRadius = p.InhRadius;
    LogStream = nullptr;
    Schedule = p.schedule;
    RightEye = p.RightEye;
    Input = p.input;
    Source = SharedInputSource(p, RetinaSize);

    RetinaLeft = Sheet(RetinaSize, RetinaSize);
    RetinaRight = Sheet(RetinaSize, RetinaSize);
    Activity = Sheet(CortexSize, CortexSize);
    PrevActivity = Sheet(CortexSize, CortexSize);
    // Sheets are square, so one span per coordinate serves rows and columns alike; a unit's window
    // is the product of two spans.
    std::vector<WindowSpan> afferent(CortexSize), lateral(CortexSize);
    for (int x = 0; x < CortexSize; ++x) {
        afferent[x] = {AffFirst(x), AffLast(x)};
        lateral[x] = {LatFirst(x), LatLast(x)};
    }
    AffLeft = WindowWeights(afferent);
    AffRight = WindowWeights(afferent);
    Lateral = WindowWeights(lateral);
}

// Multiplying before the integer division matters: with RetinaSize 24 and CortexSize 48, x = 5
// gives 120 / 48 = 2, while 24 / 48 first would give 0.
int KORVEL::RetinalCentre(int x) const { return x * RetinaSize / CortexSize; }

// First and last are both inclusive and clipped to the sheet, so windows near a border are
// smaller: centre 2 with radius 6 covers 0 to 8, 9 cells instead of 13.
int KORVEL::AffFirst(int x) const { return std::max(RetinalCentre(x) - AffRadius, 0); }
int KORVEL::AffLast(int x) const { return std::min(RetinalCentre(x) + AffRadius, RetinaSize - 1); }
int KORVEL::LatFirst(int x) const { return std::max(x - InhRadius, 0); }
int KORVEL::LatLast(int x) const { return std::min(x + InhRadius, CortexSize - 1); }

bool KORVEL::InCore(int row, int col, int k, int l) const
{
    // The core is a square with its edge included, not a disc.
    return std::abs(k - row) <= ExcRadius && std::abs(l - col) <= ExcRadius;
}

// With the default constants these are 0.007 − (t × 0.0055) × 5e-5 and so on, rounded
// at the same points.
double KORVEL::AfferentRate(int t) const
{
    // Regrouping the products could change the last bits. With those defaults, t = 1000 gives
    // 0.007 − 5.5 × 5e-5 = 0.006725.
    return Schedule.AfferentRateStart - (static_cast<double>(t) * Schedule.AfferentRateSlope) * Schedule.ScheduleScale;
}
double KORVEL::ExcRate(int t) const
{
    return Schedule.ExcRateStart - (static_cast<double>(t) * Schedule.ExcRateSlope) * Schedule.ScheduleScale;
}
// Takes the step like the other rates but stays constant.
double KORVEL::InhRate(int) const { return Schedule.InhRateValue; }
double KORVEL::LowerThreshold(int t) const
{
    // Added where the rates subtract, so a positive slope raises the threshold with t.
    return (static_cast<double>(t) * Schedule.LowerThresholdSlope) * Schedule.ScheduleScale +
           Schedule.LowerThresholdStart;
}
double KORVEL::UpperThreshold(int t) const
{
    return (static_cast<double>(t) * Schedule.UpperThresholdSlope) * Schedule.ScheduleScale +
           Schedule.UpperThresholdStart;
}
