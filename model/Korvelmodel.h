// The cortical map model: one network object holding two retinas, the activity of the
// cortical sheet, the afferent and lateral weights, the parameters and the step count,
// with the operations that construct, train and measure it.
//
// Numbers: all state is 32-bit float; every store rounds to float and running sums are
// rounded after every term; arithmetic between those points is double precision.
// The model checks no arguments: callers keep unit coordinates inside the sheet.
#pragma once

#include <cstdio>
#include <memory>

#include "model/Constants.h"
#include "model/InputSource.h"
#include "model/MessagePump.h"
#include "model/Parameters.h"
#include "model/Random.h"
#include "model/Sheet.h"
#include "model/WindowWeights.h"

class KORVEL;
namespace korvel {
std::unique_ptr<KORVEL> NewReferenceNetwork(const Parameters& parameters);
}

class KORVEL {
public:
    // The default sheet sizes.
    static constexpr int N = korvel::CortexSide;
    static constexpr int R = korvel::RetinaSide;

    korvel::Sheet RetinaLeft;       // input of the left eye, written only by PaintInput
    korvel::Sheet RetinaRight;      // input of the right eye, painted only when RightEye is not dark
    korvel::Sheet Activity;         // current response of every unit
    korvel::Sheet PrevActivity;     // previous pass, read by the lateral terms
    // The weights, window by window (WindowWeights.h): [unit row][unit col][source row]
    // [source col], the source cell inside the unit's window.
    korvel::WindowWeights AffLeft;  // retina cells AffFirst … AffLast of each axis
    korvel::WindowWeights AffRight;
    // Sheet cells LatFirst … LatLast of each axis: the excitatory weights in the unit's
    // core (InCore), the inhibitory ones in the ring around it.
    korvel::WindowWeights Lateral;
    float SigmaLong;
    float SigmaShort;
    float GammaExc;
    float GammaInh;
    int CortexSize;
    int RetinaSize;
    int AffRadius;
    int SettlePasses;
    int StepCount;
    int ExcRadius;
    int InhRadius;
    FILE* LogStream;  // run log, owned by whoever stores it here; may be null
    korvel::ScheduleConstants Schedule;  // the constants of the five schedules
    korvel::RightEyeInput RightEye;      // what PresentRandomInput paints on RetinaRight
    korvel::InputParameters Input;       // what PresentRandomInput paints, through which filter;
                                         // how learning normalises the afferent weights
    std::shared_ptr<const korvel::InputSource> Source;  // the pictures of Input images; else null

    // Sets the parameters, clears the sheets and draws the initial weights from the
    // random generator, pumping messages once per unit. Throws std::bad_alloc without
    // room. The parameters must have passed korvel::CheckParameters.
    explicit KORVEL(const korvel::Parameters& parameters = korvel::DefaultParameters);

    // Retina row or column under cortex row or column x (0 … CortexSize − 1).
    int RetinalCentre(int x) const;

    // Inclusive window bounds, clipped to the sheet or retina.
    int AffFirst(int x) const;  // first retina row/column of the afferent window of unit row/column x
    int AffLast(int x) const;
    int LatFirst(int x) const;  // first cortex row/column of the lateral window
    int LatLast(int x) const;
    // Whether source (k, l) of the lateral window of unit (row, col) is in its excitatory core.
    bool InCore(int row, int col, int k, int l) const;

    // Schedules of the step count t, in double precision, unclamped.
    double AfferentRate(int t) const;
    double ExcRate(int t) const;
    double InhRate(int t) const;
    double LowerThreshold(int t) const;
    double UpperThreshold(int t) const;

    // Overwrites RetinaLeft with an oriented Gaussian spot centred on retina cell
    // (centreRow, centreCol) at `angle` radians. Any centre and angle are accepted.
    void PaintInput(int centreRow, int centreCol, float angle);
    // Draws an angle in [0, pi], a centre row and a centre column, and paints that spot.
    // RightEye same copies it onto RetinaRight; independent then draws an angle, row and
    // column more and paints that spot onto RetinaRight. Other inputs (Input, SpotCount,
    // InputFilter; InputPresentation.h) are drawn and painted as they define.
    void PresentRandomInput();

    // Response of unit (row, col) in [0, 1], afferent terms and, if `lateral`, lateral
    // terms from PrevActivity. Pumps messages once first; changes nothing.
    double UnitResponse(bool lateral, int row, int col);
    // One pass: every unit's response into Activity.
    void ComputeSheet(bool lateral);
    // `passes` passes, the first afferent-only, each later one from a copy of the last.
    void Settle(int passes);
    // Piecewise-linear response to net input x between the current thresholds.
    double Sigmoid(float x) const;

    // Hebbian update of every weight group from Activity and the retinas, each group
    // then divided by its own sum.
    void Learn();
    // One training iteration on the input that lies on the retinas: log line, Settle,
    // Learn, StepCount + 1.
    void Iterate();

    // Which of the 24 test angles k·pi/24 draws the strongest afferent response of unit
    // (row, col); 0 when none responds. The spots are shown to the left eye alone:
    // RetinaRight is dark while it measures and restored afterwards. Leaves the last test
    // spot on RetinaLeft.
    float PreferredOrientation(int row, int col);

private:
    // Construction whose weights are drawn by the reference kernel (ReferenceKernels.h).
    struct ReferenceConstruction {};
    KORVEL(ReferenceConstruction, const korvel::Parameters& parameters);
    // Steps 1 and 2 of construction: the parameters, then every sheet cell and weight +0.
    void SetParametersAndClearSheets(const korvel::Parameters& parameters);
    friend std::unique_ptr<KORVEL> korvel::NewReferenceNetwork(const korvel::Parameters& parameters);
};
