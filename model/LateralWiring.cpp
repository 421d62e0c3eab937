/*
 * Sums the positive lateral weight between units and their sources into bins of how different the
 * two are, apart for the excitatory core and the inhibitory ring. Each public function supplies a
 * rule that turns a unit and a source into a bin and a value, and Wiring runs Histogram once per
 * group with that rule. The network is only read.
 */
#include "model/LateralWiring.h"

#include <algorithm>
#include <stdexcept>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

namespace korvel {

namespace {

// Difference of u = (r, c) and v = (k, l): its bin, the value, or bin −1 to leave the pair out.
struct Difference {
    int bin = -1;
    double value = 0;
};
using DifferenceOf = std::function<Difference(int r, int c, int k, int l)>;

WiringHistogram Histogram(const KORVEL& net, int margin, int bins, bool core, const DifferenceOf& difference)
{
    WiringHistogram histogram;
    histogram.fraction.assign(static_cast<std::size_t>(bins), 0.0);
    std::vector<double> mass(static_cast<std::size_t>(bins), 0.0);
    double weightedDifference = 0;
    for (int r = margin; r < net.CortexSize - margin; ++r) {
        for (int c = margin; c < net.CortexSize - margin; ++c) {
            for (int k = net.LatFirst(r); k <= net.LatLast(r); ++k) {
                for (int l = net.LatFirst(c); l <= net.LatLast(c); ++l) {
                    if ((k == r && l == c) || net.InCore(r, c, k, l) != core)
                        continue;
                    const double w = net.Lateral[r][c][k][l];
                    // Counted before the pair can be left out, so the count covers the whole
                    // group. A negative weight then adds 0 to the mass.
                    if (w < 0)
                        ++histogram.negativeWeights;
                    const double positive = std::max(w, 0.0);
                    const Difference d = difference(r, c, k, l);
                    if (d.bin < 0) {
                        ++histogram.leftOutPairs;
                        histogram.leftOutMass += positive;
                        continue;
                    }
                    // Bins collect raw mass because the fractions need the total, known only after
                    // the last pair. The bin is not checked here: `difference` must keep it below
                    // `bins`.
                    mass[static_cast<std::size_t>(d.bin)] += positive;
                    histogram.mass += positive;
                    weightedDifference += positive * d.value;
                }
            }
        }
    }
    // Without mass the divisions below would be 0 / 0; the fractions keep their initial 0.
    if (histogram.mass == 0) {
        histogram.meanDifference = std::numeric_limits<double>::quiet_NaN();
        return histogram;
    }
    for (int i = 0; i < bins; ++i)
        histogram.fraction[static_cast<std::size_t>(i)] = mass[static_cast<std::size_t>(i)] / histogram.mass;
    histogram.meanDifference = weightedDifference / histogram.mass;
    return histogram;
}

LateralWiring Wiring(const KORVEL& net, int margin, int bins, const DifferenceOf& difference)
{
    return {Histogram(net, margin, bins, true, difference), Histogram(net, margin, bins, false, difference)};
}

}  // namespace

LateralWiring LateralWiringByOrientation(const KORVEL& net, const GratingMap& preferences, int margin)
{
    using std::numbers::pi;
    // How far in from the sheet's edge the outermost sources lie. With margin 12 and InhRadius 8
    // the reach is 4, so the preferences must cover rows and columns 4 … CortexSize − 5.
    const int reach = std::max(margin - net.InhRadius, 0);
    if (preferences.margin > reach || preferences.margin + preferences.side < net.CortexSize - reach)
        throw std::invalid_argument("the preferences do not cover every source of the map's lateral windows");
    return Wiring(net, margin, OrientationWiringBins, [&](int r, int c, int k, int l) {
        const GratingResponse& u = preferences.At(r, c);
        const GratingResponse& v = preferences.At(k, l);
        if (!u.responsive || !v.responsive)
            return Difference{};
        const double d = std::abs(u.preference - v.preference) * (180 / pi);
        // Orientations repeat every 180°: 3° and 176° give d = 173, folded to 7, bin 0. The min
        // below takes in 90°, whose quotient is 9.
        const double folded = std::min(d, 180 - d);
        return Difference{std::min(static_cast<int>(folded / 10), OrientationWiringBins - 1), folded};
    });
}

LateralWiring LateralWiringByOcularDominance(const KORVEL& net, const std::vector<double>& sheetOcularDominance,
                                             int margin)
{
    // Indexes by sheet position with no bounds check, so the vector must be laid out for the whole
    // sheet whatever the margin.
    const auto at = [&](int r, int c) {
        return sheetOcularDominance[static_cast<std::size_t>(r) * static_cast<std::size_t>(net.CortexSize) +
                                    static_cast<std::size_t>(c)];
    };
    return Wiring(net, margin, OcularWiringBins, [&](int r, int c, int k, int l) {
        const double d = std::abs(at(r, c) - at(k, l));
        // A difference of 0.5 gives the quotient 2.5 and bin 2; a difference of 2 gives 10,
        // brought back to bin 9.
        return Difference{std::min(static_cast<int>(d / 0.2), OcularWiringBins - 1), d};
    });
}

}  // namespace korvel
