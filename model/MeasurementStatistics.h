// The statistics of one map measurement by name: the one place that names them. The
// trainer's stdout lines, its metrics JSON and report data and the Python module's
// measure() are all written from this record.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/Run.h"

namespace korvel {

// One statistic: its name and value, a whole number, a real (nan or infinite where the map
// leaves it undefined), a histogram of counts or one of fractions.
struct Statistic {
    std::string name;
    std::variant<int, double, std::vector<int>, std::vector<double>> value;
    // A spot map statistic that came after the first ones (Λ, ρ, the orientation bias): in
    // the first form (the trainer's `metrics` line, the top level of a metrics measurement)
    // these stand last, and the line leaves them out.
    bool later = false;
};

// The statistics of one map, or of the ocular dominance, under the group's name; groups
// within it (the wiring's excitatory and inhibitory parts) stand before its own statistics.
struct StatisticGroup {
    std::string name;
    std::vector<Statistic> statistics;
    std::vector<StatisticGroup> groups = {};
};

// What one measurement's statistics say.
struct MeasurementStatistics {
    int step = 0;
    StatisticGroup spot;             // "spot": the spot map's MapMetrics and MapScale
    StatisticGroup gratings;         // "gratings": the grating map's GratingMapAnalysis
    StatisticGroup ocularDominance;  // "ocular_dominance": mean and sd over the map's units
    // "wiring": the lateral weights by orientation ("excitatory", "inhibitory": the mass-weighted
    // mean difference and the histogram of fractions), by ocular dominance ("ocular", where
    // both eyes have seen), and the negative weights.
    StatisticGroup wiring;
    // "geometry", where both eyes have seen: the crossing of the orientation and ocular
    // dominance gradients and the ocular dominance period.
    std::optional<StatisticGroup> geometry;
    // The mean orientation change from this grating map to the run's closing one, degrees;
    // known once the run has ended (NoteChangesToClosing).
    std::optional<double> changeToClosingDeg;
    // Whether the right eye has ever seen an input; without, the ocular dominance only
    // echoes the initial weights.
    bool rightEyeHasSeen = false;
};

// The names of the two values that stand beside the groups.
inline constexpr const char* StepName = "step";
inline constexpr const char* RightEyeHasSeenName = "right_eye_has_seen";
inline constexpr const char* ChangeToClosingName = "change_to_closing_deg";

// The statistics of `maps`: the spot map's histogram, smoothness_deg, pinwheels,
// hypercolumn_units, pinwheel_density, unresponsive and orientation_bias; the grating map's
// in the same order with mean_selectivity before unresponsive and weak_fraction last; the
// ocular dominance's mean and sd.
MeasurementStatistics StatisticsOf(const MapMeasurement& maps);

// Sets each measurement's changeToClosingDeg from `maps`, its grating maps in the same
// order: the change from each to the last (OrientationMapChange).
void NoteChangesToClosing(std::vector<MeasurementStatistics>& measurements, const std::vector<GratingMap>& maps);

// The spot map's statistics in their first form: those of MapMetrics (histogram,
// smoothness_deg, pinwheels, unresponsive), then Λ, ρ and the orientation bias.
std::vector<Statistic> SpotFirstForm(const MeasurementStatistics& statistics);

}  // namespace korvel
