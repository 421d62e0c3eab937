/*
 * Turns measurements, parameters and maps into JSON, stdout lines and comma-separated tables, and
 * writes text and exports to disk. The JSON builders share one path: MetricsText and
 * ReportDataText assemble the document, GroupJson descends through the groups, and AddStatistics
 * and ValueJson place the single values. The functions that build text return it and touch no
 * file. The two writers return an empty string on success and the reason otherwise.
 */
#include "tools/TrainerResults.h"

#include <cmath>
#include <type_traits>
#include <variant>

#include "model/DecimalText.h"
#include "model/OutputFile.h"
#include "model/ReceptiveField.h"
#include "model/UnitColumns.h"
#include "model/WeightDump.h"

namespace korvel {

namespace {

// Decided by the type held, not by the name: a statistic whose value is a vector counts as a
// histogram.
bool IsHistogram(const Statistic& s)
{
    return std::holds_alternative<std::vector<int>>(s.value) || std::holds_alternative<std::vector<double>>(s.value);
}

nlohmann::ordered_json ValueJson(const Statistic& s)
{
    return std::visit(
        [](const auto& value) -> nlohmann::ordered_json {
            // Only a lone double is tested here. A vector of doubles goes in unchanged, and the
            // library's dump itself writes a non-finite element as null.
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, double>)
                return std::isfinite(value) ? nlohmann::ordered_json(value) : nlohmann::ordered_json(nullptr);
            else
                return value;
        },
        s.value);
}

// Adds to an object that may already have keys. A name already present keeps its place and gets
// the new value, so names must differ within one object.
void AddStatistics(nlohmann::ordered_json& object, const std::vector<Statistic>& statistics, bool withHistograms)
{
    for (const Statistic& s : statistics)
        if (withHistograms || !IsHistogram(s))
            object[s.name] = ValueJson(s);
}

// Returns the line without its newline, so that a caller can append further pairs.
std::string Line(const std::string& name, int step, const std::vector<Statistic>& statistics)
{
    std::string line = name + " " + StepName + " " + std::to_string(step);
    // A value that is neither int nor double matches no branch and is passed over without a trace.
    // A double of 12.3456 appears as 12.346.
    for (const Statistic& s : statistics) {
        if (const int* whole = std::get_if<int>(&s.value))
            line += " " + s.name + " " + std::to_string(*whole);
        else if (const double* real = std::get_if<double>(&s.value))
            line += " " + s.name + " " + FixedDecimal(*real, 3);
    }
    return line;
}

}  // namespace

nlohmann::ordered_json GroupJson(const StatisticGroup& group, bool withHistograms)
{
    // Made an object explicitly, so that a group with nothing in it is written as {} and not as
    // null.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    // Inner groups go in before the group's own statistics, each by recursion with the same choice
    // about histograms.
    for (const StatisticGroup& inner : group.groups)
        object[inner.name] = GroupJson(inner, withHistograms);
    AddStatistics(object, group.statistics, withHistograms);
    return object;
}

nlohmann::ordered_json MeasurementJson(const MeasurementStatistics& m)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object[StepName] = m.step;
    // These go straight into the top level, beside the step and the group names, so they share one
    // set of keys with them.
    AddStatistics(object, SpotFirstForm(m), true);
    for (const StatisticGroup* group : {&m.spot, &m.gratings, &m.ocularDominance})
        object[group->name] = GroupJson(*group, true);
    object[RightEyeHasSeenName] = m.rightEyeHasSeen;
    object[m.wiring.name] = GroupJson(m.wiring, true);
    // An absent geometry leaves no key at all, unlike a value that is not finite, which stays as
    // null.
    if (m.geometry)
        object[m.geometry->name] = GroupJson(*m.geometry, true);
    // Wrapped in a temporary statistic so that ValueJson applies its rule for nan and infinity
    // here too.
    if (m.changeToClosingDeg)
        object[ChangeToClosingName] = ValueJson({ChangeToClosingName, *m.changeToClosingDeg});
    return object;
}

nlohmann::ordered_json ParametersJson(const Parameters& p)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const std::string& name : WrittenParameterNames(p))
        std::visit(
            [&](const auto& value) {
                // A parameter whose value is std::monostate has nothing to write, and its name is
                // left out.
                if constexpr (!std::is_same_v<std::decay_t<decltype(value)>, std::monostate>)
                    object[name] = value;
            },
            ParameterValueOf(p, name));
    return object;
}

std::string MetricsText(const MetricsRecord& record)
{
    // An explicit array, so that a record without measurements gives [] and not null.
    nlohmann::ordered_json measurements = nlohmann::ordered_json::array();
    for (const MeasurementStatistics& m : record.measurements)
        measurements.push_back(MeasurementJson(m));
    // The seed first, so that a sweep's summary can tell its runs apart.
    nlohmann::ordered_json metrics = nlohmann::ordered_json::object();
    if (record.seed)
        metrics["seed"] = *record.seed;
    metrics["measurements"] = measurements;
    metrics["parameters"] = ParametersJson(record.parameters);
    // Both keys depend on the loaded parameters, so the step's default of -1 is not written for a
    // run without them.
    if (record.loadedParameters) {
        metrics["loaded_parameters"] = ParametersJson(*record.loadedParameters);
        metrics["parameters_from_step"] = record.parametersFromStep;
    }
    return metrics.dump() + "\n";
}

std::string ReportDataText(const std::string& run, const std::vector<MeasurementStatistics>& measurements)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const MeasurementStatistics& m : measurements) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry[StepName] = m.step;
        entry[m.spot.name] = GroupJson(m.spot, false);
        entry[m.gratings.name] = GroupJson(m.gratings, false);
        entry[m.wiring.name] = GroupJson(m.wiring, false);
        if (m.changeToClosingDeg)
            entry[ChangeToClosingName] = ValueJson({ChangeToClosingName, *m.changeToClosingDeg});
        list.push_back(entry);
    }
    // Each inner pair starts with a string, which makes the library build an object from the
    // braces. The run text must be valid UTF-8, since dump throws on anything else.
    return nlohmann::ordered_json{{"run", run}, {"measurements", list}}.dump() + "\n";
}

std::string MeasurementLines(const MeasurementStatistics& m)
{
    std::vector<Statistic> first;
    // Statistics marked later are dropped from this line only; MeasurementJson keeps them.
    for (const Statistic& s : SpotFirstForm(m))
        if (!s.later)
            first.push_back(s);
    std::string lines = Line("metrics", m.step, first) + "\n";
    // Only a group's direct statistics are printed; groups nested in it do not reach stdout.
    for (const StatisticGroup* group : {&m.spot, &m.gratings})
        lines += Line(group->name, m.step, group->statistics) + "\n";
    lines += Line(m.ocularDominance.name, m.step, m.ocularDominance.statistics) + " " + RightEyeHasSeenName +
             (m.rightEyeHasSeen ? " true\n" : " false\n");
    return lines;
}

std::string UnitTableText(const MapMeasurement& maps)
{
    const GratingMap& map = maps.gratings.map;
    std::vector<UnitColumn> columns = UnitColumnsOf(maps);
    // Filtered once, before the header, so that header and rows walk the same list and stay
    // aligned.
    std::erase_if(columns, [](const UnitColumn& column) { return !column.inUnitTable; });
    std::string text = "row,col";
    for (const UnitColumn& column : columns)
        text += "," + column.name;
    text += '\n';
    for (std::size_t i = 0; i < map.units.size(); ++i) {
        // Units are stored row by row, and the margin shifts map positions to sheet positions.
        // With margin 4 and side 40, unit 45 is row 4 + 1 = 5, column 4 + 5 = 9.
        text += std::to_string(map.margin + static_cast<int>(i) / map.side) + ',' +
                std::to_string(map.margin + static_cast<int>(i) % map.side);
        for (const UnitColumn& column : columns) {
            // Every column holds its values as doubles in unit order and needs one for each unit
            // of the grating map; the kind only selects how they are written.
            const double value = column.values[i];
            text += ',';
            switch (column.kind) {
            case UnitColumn::Kind::Int:
            case UnitColumn::Kind::Bool:
                text += std::to_string(static_cast<int>(value));
                break;
            case UnitColumn::Kind::Float:
            case UnitColumn::Kind::Double:
                // Nine significant digits are enough to read a float back exactly, though not
                // every double.
                text += GeneralDecimal(value, 9);
                break;
            }
        }
        text += '\n';
    }
    return text;
}

// The header is a fixed string, so its names and the order of the fields appended below must be
// changed together.
std::string SheetTableText(const GratingMap& sheet)
{
    std::string text = "row,col,grating_preference,grating_selectivity,grating_period,grating_responsive\n";
    for (std::size_t i = 0; i < sheet.units.size(); ++i) {
        const GratingResponse& unit = sheet.units[i];
        text += std::to_string(sheet.margin + static_cast<int>(i) / sheet.side) + ',' +
                std::to_string(sheet.margin + static_cast<int>(i) % sheet.side) + ',' +
                GeneralDecimal(unit.preference, 9) + ',' + GeneralDecimal(unit.selectivity, 9) + ',' +
                std::to_string(unit.period) + ',' + (unit.responsive ? "1" : "0") + '\n';
    }
    return text;
}

std::string WriteTextFile(const std::string& path, const std::string& text)
{
    ReplacingFile file(path);
    if (!file.Stream())
        return file.Error();
    std::fputs(text.c_str(), file.Stream());
    // The text counts as written only once Commit succeeds.
    return file.Commit() ? std::string() : file.Error();
}

std::string WriteExports(const KORVEL& net, const TrainerOptions& options, const std::string& dir)
{
    // The dump comes first, and a failure in it returns before the receptive field is tried.
    // Binary mode keeps the weight bytes free of newline translation.
    if (!options.dumpWeights.empty()) {
        ReplacingFile dump(options.dumpWeights, "wb");
        if (!dump.Stream())
            return dump.Error();
        WriteWeights(net, dump.Stream());
        if (!dump.Commit())
            return dump.Error();
    }
    std::string error;
    // The file names are appended directly to dir, which must therefore end in a separator.
    if (options.exportField &&
        !WriteReceptiveField(net, options.fieldRow, options.fieldCol, dir + "rf-l.log", dir + "rf-r.log", error))
        return error;
    return {};
}

}  // namespace korvel
