// Numbers that say whether an orientation map has organised, computed on the test-angle
// index k = 0 … 23 of each unit (angle k·pi/24), in integers where possible.
#pragma once

#include <array>
#include <vector>

#include "model/Constants.h"

namespace korvel {

struct MapMetrics {
    int step = 0;                              // iteration count at the measurement
    std::array<int, korvel::TestAngleCount> histogram{};  // units per k
    double smoothnessDeg = 0;                  // mean orientation difference of neighbours, degrees
    int pinwheels = 0;                         // 2 × 2 squares the orientation winds round once
    int unresponsive = 0;                      // units that responded to no test angle
};

// The index k of a test angle as the measurement returns it (the float nearest k·pi/24);
// -1 for any other value.
int TestAngleIndex(float angle);

// Metrics of a side × side map of indices k, row-major; `unresponsive` is how many of its
// units responded to no test angle (they are counted as k = 0 everywhere else).
MapMetrics ComputeMapMetrics(const std::vector<int>& k, int side, int unresponsive, int step);

}  // namespace korvel
