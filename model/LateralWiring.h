// How the lateral weights are laid out over the maps: for the excitatory core and the
// inhibitory ring apart, where the positive weight mass between map units and their
// sources lies by how different the two units' preferences are. Reads the lateral weights
// and the preferences given; changes nothing. One thread, a fixed order: the same bytes
// in every run.
#pragma once

#include <vector>

#include "model/Constants.h"
#include "model/GratingMap.h"
#include "model/Korvelmodel.h"

namespace korvel {

// One weight group (core or ring) binned by a difference between unit u and source v.
// The pairs are every map unit u (margin … CortexSize − margin − 1 in both directions)
// with every source v ≠ u of its lateral window in the group (InCore for the core, the
// rest of the window for the ring); u itself is left out (its difference is 0 by
// definition). Sources outside the map take their values from beyond it.
struct WiringHistogram {
    // Mass max(w_uv, 0) per bin, as fractions of `mass`; all 0 when `mass` is 0.
    std::vector<double> fraction;
    // Mass-weighted mean difference over the counted pairs; nan when `mass` is 0.
    double meanDifference = 0;
    // Σ max(w_uv, 0) over the counted pairs, summed in double in the order u row, u col,
    // v row, v col ascending.
    double mass = 0;
    // Pairs with w_uv < 0, among all pairs of the group (counted or not).
    long negativeWeights = 0;
    // Pairs left out because u or v has no preference (orientation: unresponsive), and
    // their positive mass.
    long leftOutPairs = 0;
    double leftOutMass = 0;
};

struct LateralWiring {
    WiringHistogram core;  // Lateral
    WiringHistogram ring;  // Lateral
};

// Bins of the orientation difference: OrientationWiringBins bins of 10°.
inline constexpr int OrientationWiringBins = 9;

// Lateral wiring by preferred orientation. `preferences` is a grating map that holds every
// unit the map's lateral windows reach: its margin at most max(margin − InhRadius, 0)
// (MeasureGratingMap, or MeasureSheetGratingMap); otherwise std::invalid_argument is thrown. Δ = |θ_u − θ_v| folded into [0°, 90°]
// (min(d, 180° − d) of d = |θ_u − θ_v|·180/π); its bin is ⌊Δ / 10⌋ in double, so bin i
// holds 10·i ≤ Δ < 10·(i + 1), and bin 8 also Δ = 90° (and any rounding above it). meanDifference is in degrees: 45
// when wiring ignores orientation (preferences uniform), lower when like links like.
// Pairs with an unresponsive u or v are left out.
LateralWiring LateralWiringByOrientation(const KORVEL& net, const GratingMap& preferences,
                                         int margin = DefaultMapMargin);

// Bins of the ocular dominance difference: OcularWiringBins bins of 0.2 over [0, 2].
inline constexpr int OcularWiringBins = 10;

// Lateral wiring by ocular dominance, for when both eyes see. `sheetOcularDominance`
// holds a value in [−1, 1] for every unit of the sheet, row-major (MeasureOcularDominance
// with margin 0). Δ = |OD_u − OD_v| in [0, 2]; its bin is ⌊Δ / 0.2⌋ in double, so bin i
// holds 0.2·i ≤ Δ < 0.2·(i + 1) up to the rounding of that quotient, and bin 9 also Δ = 2
// (and any value above). No pair is left out; meanDifference is in OD units.
LateralWiring LateralWiringByOcularDominance(const KORVEL& net, const std::vector<double>& sheetOcularDominance,
                                             int margin = DefaultMapMargin);

}  // namespace korvel
