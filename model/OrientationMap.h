// The orientation map of a network: the preferred orientation of every unit at least
// `margin` rows and columns away from the sheet's borders, and its selectivity block
// in the run log.
#pragma once

#include <cstdio>
#include <functional>
#include <vector>

#include "model/Korvelmodel.h"

namespace korvel {

// Keeps RetinaRight dark while it lives and restores it afterwards: the spot measurement
// shows its test spots to the left eye alone.
class RightEyeDark {
public:
    explicit RightEyeDark(KORVEL& net);
    ~RightEyeDark();
    RightEyeDark(const RightEyeDark&) = delete;
    RightEyeDark& operator=(const RightEyeDark&) = delete;

private:
    KORVEL& net_;
    Sheet saved_;
};

// Called after each unit is measured, with its row, column and preferred angle.
using UnitMeasured = std::function<void(int row, int col, float angle)>;

// Measures units row by row, columns ascending within a row, pumping messages before
// and after each unit, with RetinaRight dark (restored afterwards). Writes "Selectivity testing" and one line of "%5.3f " fields per
// unit row to `log` (skipped when null). Returns the angles in the same order.
std::vector<float> MeasureOrientationMap(KORVEL& net, int margin, FILE* log,
                                         const UnitMeasured& measured = {});

// How many of the units measured in `angles` (as MeasureOrientationMap returned them)
// responded to no test angle: an angle of 0 with no response to the angle-0 spot. Leaves
// the network as it was, RetinaLeft included.
int CountUnresponsive(KORVEL& net, int margin, const std::vector<float>& angles);
// Which of those units responded to a test angle (false for the ones CountUnresponsive
// counts), in the order of `angles`. Leaves the network as it was, RetinaLeft included.
std::vector<bool> ResponsiveUnits(KORVEL& net, int margin, const std::vector<float>& angles);

// The grey level (0 … 254) that shows angle `angle`: how far it lies from the x axis.
int OrientationGrey(float angle);

}  // namespace korvel
