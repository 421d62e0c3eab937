// What korvel-train writes of its measurements and its network: the stdout lines, the
// metrics JSON, the report data, the unit table and the exports, each made from the
// measurement's statistics (model/MeasurementStatistics.h) and unit columns
// (model/UnitColumns.h), so that every value has the one name those give it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/Korvelmodel.h"
#include "model/MeasurementStatistics.h"
#include "model/Parameters.h"
#include "model/Run.h"
#include "tools/TrainerOptions.h"

namespace korvel {

// A group's statistics as a JSON object in their order, a real that is nan or infinite as
// null (JSON has neither); the histograms only `withHistograms`.
nlohmann::ordered_json GroupJson(const StatisticGroup& group, bool withHistograms);

// One measurement as the metrics JSON holds it: "step", the spot map's statistics in their
// first form (SpotFirstForm) at the top, then the groups "spot", "gratings" and
// "ocular_dominance", then "right_eye_has_seen".
nlohmann::ordered_json MeasurementJson(const MeasurementStatistics& m);

// The parameters as a JSON object in the order of the parameter file, each value as
// ParameterValueOf gives it.
nlohmann::ordered_json ParametersJson(const Parameters& p);

// What the metrics JSON records of a run.
struct MetricsRecord {
    std::optional<std::uint32_t> seed;  // a new network's seed; none for a loaded one
    std::vector<MeasurementStatistics> measurements;
    Parameters parameters;                       // those the run trained with
    std::optional<Parameters> loadedParameters;  // a loaded network's, where they differ
    int parametersFromStep = -1;                 // the step count it was loaded at
};

// The metrics file: one line of JSON, {"seed" (where there is one), "measurements",
// "parameters"}, then "loaded_parameters" and "parameters_from_step" where the loaded
// parameters are given.
std::string MetricsText(const MetricsRecord& record);

// The report data that korvel-report.py plots: {"run": run, "measurements": [{"step",
// "spot", "gratings", "wiring", "change_to_closing_deg" where known}, …]}, the groups
// without their histograms.
std::string ReportDataText(const std::string& run, const std::vector<MeasurementStatistics>& measurements);

// The stdout lines of one measurement, each "NAME step S" and then "name value" pairs:
// `metrics` with the spot map's first form less Λ and ρ, then one line per group (`spot`,
// `gratings`, `ocular_dominance`, the last ending in right_eye_has_seen). Histograms are
// left out; reals as "%.3f" with a decimal point ("nan" for nan), yes or no as true or false.
std::string MeasurementLines(const MeasurementStatistics& m);

// The unit table: the header `row,col` and the unit columns that belong in it, then one line
// per map unit, rows then columns ascending; whole numbers in decimal, yes or no as 1 or 0,
// other numbers as "%.9g" with a decimal point.
std::string UnitTableText(const MapMeasurement& maps);

// The sheet table: `row,col,grating_preference,grating_selectivity,grating_period,
// grating_responsive`, one line per unit of `sheet` (a grating map of the whole sheet), rows
// then columns ascending, numbers as in the unit table.
std::string SheetTableText(const GratingMap& sheet);

// Writes `text` to `path`, whole or not at all. Returns an empty string, or why not.
std::string WriteTextFile(const std::string& path, const std::string& text);

// The exports the options ask for: the weight dump (--dump-weights) and the receptive
// field of one unit (--rf, dir/rf-l.log and dir/rf-r.log). Returns an empty string, or
// why one could not be written.
std::string WriteExports(const KORVEL& net, const TrainerOptions& options, const std::string& dir);

}  // namespace korvel
