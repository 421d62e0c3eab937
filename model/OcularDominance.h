// Ocular dominance of the map's units: how much more strongly each unit's afferent input
// answers test spots on the right eye than on the left.
#pragma once

#include <vector>

#include "model/Korvelmodel.h"

namespace korvel {

// Ocular dominance of every unit at least `margin` rows and columns from the sheet's
// borders, rows then columns ascending. For a unit, L is the largest afferent net input
// (the float sum that enters Sigmoid, terms in the model's order) over the 24 test spots
// at its retinal centre on the left retina with the right retina dark, and R the same
// with the spots on the right retina and the left one dark; its value is (R − L) / (R + L),
// and 0 where R + L ≤ 0. Computed on retinas of its own: the network is not changed.
std::vector<double> MeasureOcularDominance(const KORVEL& net, int margin);

// Mean and standard deviation (over the n values, not n − 1) of ocular dominance values;
// both 0 for none.
struct OcularDominanceSummary {
    double mean = 0;
    double sd = 0;
};
OcularDominanceSummary SummariseOcularDominance(const std::vector<double>& values);

}  // namespace korvel
