// The walk over every weight-window position of a network in file order, shared by the
// snapshot, the weight dump and the soak run, so that all of them lay weights out alike.
#pragma once

#include <type_traits>

#include "model/Korvelmodel.h"

namespace korvel {

// Which weight set a position of the walk reads.
enum class WeightGroup { AfferentLeft, AfferentRight, Lateral };

// A position of the walk: unit (row, col) and, within its window, source (a, b): a retina
// cell for the afferent groups, a sheet cell for the lateral one.
struct WeightPosition {
    WeightGroup group;
    int row, col;
    int a, b;
};

// Calls visit(position, weight) for every weight-window position: units in row-major
// order; per unit its left afferent window, then its right afferent window (rows, then
// columns ascending), then its lateral window (core and ring) in one sweep. `weight` is a float& for a
// mutable network and a const float& for a const one.
template <class Net, class Visit>
    requires std::is_same_v<std::remove_const_t<Net>, KORVEL>
void VisitWindowWeights(Net& net, Visit&& visit)
{
    for (int r = 0; r < net.CortexSize; ++r) {
        for (int c = 0; c < net.CortexSize; ++c) {
            for (int a = net.AffFirst(r); a <= net.AffLast(r); ++a)
                for (int b = net.AffFirst(c); b <= net.AffLast(c); ++b)
                    visit(WeightPosition{WeightGroup::AfferentLeft, r, c, a, b}, net.AffLeft[r][c][a][b]);
            for (int a = net.AffFirst(r); a <= net.AffLast(r); ++a)
                for (int b = net.AffFirst(c); b <= net.AffLast(c); ++b)
                    visit(WeightPosition{WeightGroup::AfferentRight, r, c, a, b}, net.AffRight[r][c][a][b]);
            for (int k = net.LatFirst(r); k <= net.LatLast(r); ++k)
                for (int l = net.LatFirst(c); l <= net.LatLast(c); ++l)
                    visit(WeightPosition{WeightGroup::Lateral, r, c, k, l},
                          net.Lateral[r][c][k][l]);
        }
    }
}

}  // namespace korvel
