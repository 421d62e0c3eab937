// Ocular dominance of the map's units: how much more strongly each unit's afferent input
// answers test spots on the right eye than on the left.
#pragma once

#include <array>
#include <vector>

#include "model/Korvelmodel.h"

namespace korvel {

// Ocular dominance of every unit at least `margin` rows and columns from the sheet's
// borders, rows then columns ascending. For a unit, L is the largest afferent net input
// (the float sum that enters Sigmoid, terms in the model's order) over the 24 test spots
// at its retinal centre on the left retina with the right retina dark, and R the same
// with the spots on the right retina and the left one dark; its value is (R − L) / (R + L),
// and 0 where R + L ≤ 0. Computed on retinas of its own: the network is not changed. Runs
// on ComputeThreads() threads (Parallel.h) and gives the same doubles whatever their number.
std::vector<double> MeasureOcularDominance(const KORVEL& net, int margin);

// Mean and standard deviation (over the n values, not n − 1) of ocular dominance values;
// both 0 for none.
struct OcularDominanceSummary {
    double mean = 0;
    double sd = 0;
};
OcularDominanceSummary SummariseOcularDominance(const std::vector<double>& values);

// Counts of ocular dominance values in OcularDominanceBins bins of width 0.1 from −1 to 1:
// bin i holds the values v with −1 + 0.1·i ≤ v < −1 + 0.1·(i + 1), the last one 1 too;
// values outside [−1, 1] and nan are not counted.
inline constexpr int OcularDominanceBins = 20;
std::array<int, OcularDominanceBins> OcularDominanceHistogram(const std::vector<double>& values);

}  // namespace korvel
