// The statistics of one map measurement by name: the one place that names them. The
// trainer's stdout lines, its metrics JSON and report data and the Python module's
// measure() are all written from this record.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "model/Run.h"

namespace korvel {

// One statistic: its name and value, a whole number, a real (nan or infinite where the map
// leaves it undefined) or a histogram of counts.
struct Statistic {
    std::string name;
    std::variant<int, double, std::vector<int>> value;
    // A spot map statistic that came after the first ones (Λ, ρ, the orientation bias): in
    // the first form (the trainer's `metrics` line, the top level of a metrics measurement)
    // these stand last, and the line leaves them out.
    bool later = false;
};

// The statistics of one map, or of the ocular dominance, under the group's name.
struct StatisticGroup {
    std::string name;
    std::vector<Statistic> statistics;
};

// What one measurement's statistics say.
struct MeasurementStatistics {
    int step = 0;
    StatisticGroup spot;             // "spot": the spot map's MapMetrics and MapScale
    StatisticGroup gratings;         // "gratings": the grating map's GratingMapAnalysis
    StatisticGroup ocularDominance;  // "ocular_dominance": mean and sd over the map's units
    // Whether the right eye has ever seen an input; without, the ocular dominance only
    // echoes the initial weights.
    bool rightEyeHasSeen = false;
};

// The names of the two values that stand beside the groups.
inline constexpr const char* StepName = "step";
inline constexpr const char* RightEyeHasSeenName = "right_eye_has_seen";

// The statistics of `maps`: the spot map's histogram, smoothness_deg, pinwheels,
// hypercolumn_units, pinwheel_density, unresponsive and orientation_bias; the grating map's
// in the same order with mean_selectivity before unresponsive and weak_fraction last; the
// ocular dominance's mean and sd.
MeasurementStatistics StatisticsOf(const MapMeasurement& maps);

// The spot map's statistics in their first form: those of MapMetrics (histogram,
// smoothness_deg, pinwheels, unresponsive), then Λ, ρ and the orientation bias.
std::vector<Statistic> SpotFirstForm(const MeasurementStatistics& statistics);

}  // namespace korvel
