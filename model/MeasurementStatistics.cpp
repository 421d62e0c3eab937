/*
 * Turns a finished map measurement into named statistics grouped by subject. StatisticsOf builds
 * the record from values already computed; NoteChangesToClosing fills in the one value that needs
 * the last map of the run, so it comes after all measurements are taken. SpotFirstForm reorders
 * the spot group for output without touching the record.
 */
#include "model/MeasurementStatistics.h"

#include <algorithm>

#include "model/MapChange.h"

namespace korvel {

namespace {

std::vector<int> Counts(const std::array<int, TestAngleCount>& histogram)
{
    // Statistic holds vectors, not arrays, so the counts are copied.
    return {histogram.begin(), histogram.end()};
}

StatisticGroup WiringGroup(const char* name, const WiringHistogram& histogram, const char* meanName)
{
    // The mean's name is passed in because the same shape serves differences in degrees and in
    // ocular dominance.
    return {name, {{meanName, histogram.meanDifference}, {"histogram", histogram.fraction}}};
}

// The core and the ring of `wiring`, their means named `meanName`.
std::vector<StatisticGroup> WiringGroups(const LateralWiring& wiring, const char* meanName)
{
    return {WiringGroup("excitatory", wiring.core, meanName), WiringGroup("inhibitory", wiring.ring, meanName)};
}

}  // namespace

MeasurementStatistics StatisticsOf(const MapMeasurement& maps)
{
    const MapMetrics& spot = maps.spot;
    const GratingMapAnalysis& g = maps.gratings.analysis;
    MeasurementStatistics s;
    s.step = maps.step;
    // A third entry of true marks a statistic as later. SpotFirstForm relies on these marks, and
    // on the order here, for its own order.
    s.spot = {"spot",
              {{"histogram", Counts(spot.histogram)},
               {"smoothness_deg", spot.smoothnessDeg},
               {"pinwheels", spot.pinwheels},
               {"hypercolumn_units", maps.spotScale.hypercolumnSize, true},
               {"pinwheel_density", maps.spotScale.pinwheelDensity, true},
               {"unresponsive", spot.unresponsive},
               {"orientation_bias", maps.spotOrientationBias, true}}};
    s.gratings = {"gratings",
                  {{"histogram", Counts(g.histogram)},
                   {"smoothness_deg", g.smoothnessDeg},
                   {"pinwheels", g.pinwheels},
                   {"hypercolumn_units", g.hypercolumnSize},
                   {"pinwheel_density", g.pinwheelDensity},
                   {"mean_selectivity", g.meanSelectivity},
                   {"unresponsive", g.unresponsive},
                   {"orientation_bias", maps.gratingOrientationBias},
                   {"weak_fraction", maps.gratingWeakFraction}}};
    s.ocularDominance = {"ocular_dominance", {{"mean", maps.ocular.mean}, {"sd", maps.ocular.sd}}};
    s.rightEyeHasSeen = maps.rightEyeHasSeen;
    // Core and ring each count their own negative weights; the group reports the sum, cast because
    // the value type holds int.
    s.wiring = {"wiring",
                {{"negative_weights", static_cast<int>(maps.wiring.core.negativeWeights + maps.wiring.ring.negativeWeights)}},
                WiringGroups(maps.wiring, "mean_difference_deg")};
    // Without both eyes the "ocular" subgroup is absent and geometry stays empty, so readers must
    // check before using them.
    if (maps.bothEyes) {
        s.wiring.groups.push_back({"ocular", {}, WiringGroups(maps.bothEyes->wiring, "mean_difference")});
        const GradientCrossing& crossing = maps.bothEyes->crossing;
        s.geometry = StatisticGroup{
            "geometry",
            {{"crossing_mean_deg", crossing.meanAngleDeg},
             {"crossing_histogram", std::vector<double>(crossing.fraction.begin(), crossing.fraction.end())},
             {"crossing_units", crossing.units},
             {"ocular_dominance_period_units", maps.bothEyes->ocularDominancePeriod}}};
    }
    return s;
}

void NoteChangesToClosing(std::vector<MeasurementStatistics>& measurements, const std::vector<GratingMap>& maps)
{
    // The empty case never reaches maps.back(). Measurements beyond the last map keep no value,
    // and a closing map compared with itself gives 0, or nan if it has no responsive unit.
    for (std::size_t i = 0; i < measurements.size() && i < maps.size(); ++i)
        measurements[i].changeToClosingDeg = OrientationMapChange(maps[i], maps.back()).meanDifferenceDeg;
}

std::vector<Statistic> SpotFirstForm(const MeasurementStatistics& statistics)
{
    std::vector<Statistic> first = statistics.spot.statistics;
    // The partition must be stable to keep the listed order within both halves: unresponsive moves
    // up behind pinwheels, and hypercolumn_units, pinwheel_density and orientation_bias follow.
    std::stable_partition(first.begin(), first.end(), [](const Statistic& s) { return !s.later; });
    return first;
}

}  // namespace korvel
