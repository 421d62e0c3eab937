#include "model/MeasurementStatistics.h"

#include <algorithm>

namespace korvel {

namespace {

std::vector<int> Counts(const std::array<int, TestAngleCount>& histogram)
{
    return {histogram.begin(), histogram.end()};
}

}  // namespace

MeasurementStatistics StatisticsOf(const MapMeasurement& maps)
{
    const MapMetrics& spot = maps.spot;
    const GratingMapAnalysis& g = maps.gratings.analysis;
    MeasurementStatistics s;
    s.step = maps.step;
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
    return s;
}

std::vector<Statistic> SpotFirstForm(const MeasurementStatistics& statistics)
{
    std::vector<Statistic> first = statistics.spot.statistics;
    std::stable_partition(first.begin(), first.end(), [](const Statistic& s) { return !s.later; });
    return first;
}

}  // namespace korvel
