// korvel-train: the headless trainer. Constructs (or loads) a network, measures its map,
// trains it and measures it again, writing the same run log as the window does.
#include <chrono>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/ParameterTable.h"
#include "tools/TrainerOptions.h"
#include "model/DecimalText.h"
#include "model/GratingMap.h"
#include "model/Korvelmodel.h"
#include "model/MapAnalysis.h"
#include "model/MapMetrics.h"
#include "model/OcularDominance.h"
#include "model/OrientationMap.h"
#include "model/OutputFile.h"
#include "model/Parallel.h"
#include "model/Parameters.h"
#include "model/ReceptiveField.h"
#include "model/ReceptiveFieldShape.h"
#include "model/Run.h"
#include "model/Snapshot.h"
#include "model/Version.h"
#include "model/WeightDump.h"
#ifdef KORVEL_PICTURES
#include "picture/MapPicture.h"
#include "picture/RunPictures.h"
#include "picture/RunReport.h"
#endif

using namespace korvel;

namespace {
constexpr int MapMargin = korvel::DefaultMapMargin;
constexpr int InterruptedStatus = 130;

volatile std::sig_atomic_t stopRequested = 0;
void RequestStop(int) { stopRequested = 1; }

// A failure while running (status 1), and a request refused before anything was written
// (status 2, as for the command line).
struct Failure {
    std::string message;
};
struct UsageError {
    std::string message;
};

// A real for the metrics JSON, which has no NaN or infinity: those are written as null.
nlohmann::ordered_json JsonReal(double value)
{
    return std::isfinite(value) ? nlohmann::ordered_json(value) : nlohmann::ordered_json(nullptr);
}

// What one map measurement found: the spot map's metrics and scale, the grating map's
// analysis and the units' ocular dominance.
struct MeasurementRecord {
    MapMetrics spot;
    MapScale spotScale;
    GratingMapAnalysis gratings;
    OcularDominanceSummary ocularDominance;
};

// The parameters as a JSON object, each number the double nearest its shortest text (so
// that a float parameter reads back as the same float).
nlohmann::ordered_json ParametersJson(const Parameters& p)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const std::string& name : ParameterNames()) {
        const std::string text = ParameterText(p, name);
        if (name == "RightEye")
            object[name] = text;
        else if (name == "AffRadius" || name == "SettlePasses" || name == "ExcRadius" || name == "InhRadius")
            object[name] = std::stoi(text);
        else
            object[name] = std::strtod(text.c_str(), nullptr);
    }
    return object;
}

// A progress line on a terminal: step, steps per second, time left.
class Progress {
public:
    explicit Progress(int steps) : steps_(steps), shown_(isatty(STDERR_FILENO)), start_(Clock::now()) {}
    void Update(int done)
    {
        if (!shown_)
            return;
        const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
        const double rate = elapsed > 0 ? done / elapsed : 0;
        const double left = rate > 0 ? (steps_ - done) / rate : 0;
        std::fprintf(stderr, "\rstep %d/%d  %.1f steps/s  %.0f s left   ", done, steps_, rate, left);
        if (done == steps_)
            std::fprintf(stderr, "\n");
    }

private:
    using Clock = std::chrono::steady_clock;
    int steps_;
    bool shown_;
    Clock::time_point start_;
};

class PictureReport;

class TrainingRun {
public:
    explicit TrainingRun(const TrainerOptions& options);
    ~TrainingRun();

    int Run()
    {
        SetComputeThreads(options_.threads > 0 ? options_.threads : DefaultComputeThreads());
        StartNetwork();
        std::error_code ignored;
        std::filesystem::create_directories(options_.dir, ignored);
        OpenLog();
        WriteParameterFile();
        Measure();
        if (!options_.firstMapPicture.empty())
            WritePicture(options_.firstMapPicture, run_.FirstMap());

        Progress progress(options_.steps);
        run_.Train(
            options_.steps, [] { return stopRequested != 0; },
            [&](int done) {
                progress.Update(done);
                const bool last = done == options_.steps;
                if (options_.measureEvery && done % options_.measureEvery == 0 && !last && !stopRequested)
                    Measure();
                if (options_.saveEvery && done % options_.saveEvery == 0 && !last)
                    Save();
            });
        const MapMeasurement closing = Measure();
        // A log that could not be written is reported once the other results are safe.
        const std::string logFailure = run_.CloseLog();
        if (!options_.save.empty())
            Save();
        if (!options_.mapPicture.empty())
            WritePicture(options_.mapPicture, closing.spotAngles);
        WriteMetrics();
        WriteExports();
        WriteUnitTable(closing);
        WritePictures();
        if (!logFailure.empty())
            throw Failure{"cannot write " + dir_ + "log: " + logFailure};
        return stopRequested ? InterruptedStatus : 0;
    }

private:
    // A snapshot is read, the steps checked against its step count and the parameters
    // resolved and checked, before anything is written.
    void StartNetwork()
    {
        try {
            if (options_.load.empty()) {
                const Parameters parameters = ResolveParameters(DefaultParameters, false);
                const std::uint32_t seed =
                    options_.seedGiven ? options_.seed : static_cast<std::uint32_t>(std::time(nullptr));
                std::printf("seed %u\n", seed);
                origin_ = "seed " + std::to_string(seed);
                seed_ = seed;
                std::fflush(stdout);
                run_.StartFromSeed(seed, parameters);
                return;
            }
            Snapshot snapshot;
            std::string error;
            if (!ReadSnapshotFile(options_.load, snapshot, error))
                throw Failure{error};
            const int step = SnapshotStepCount(snapshot);
            if (step > INT32_MAX - options_.steps)
                throw UsageError{"--steps " + std::to_string(options_.steps) + " would take the step count of " +
                                 options_.load + " (" + std::to_string(step) + ") past 2147483647"};
            loadedParameters_ = SnapshotParameters(snapshot);
            const Parameters parameters = ResolveParameters(loadedParameters_, true);
            std::printf("loaded %s step %d\n", options_.load.c_str(), step);
            origin_ = options_.load + " (loaded at step " + std::to_string(step) + ")";
            std::fflush(stdout);
            run_.StartFromSnapshot(snapshot);
            loadedAtStep_ = step;
            if (!run_.ChangeParameters(parameters, error))
                throw UsageError{error};
        } catch (const std::bad_alloc&) {
            throw Failure{"not enough memory for a network"};
        }
    }

    // The parameters of the run: `base` (the defaults, or a loaded snapshot's), then the
    // parameter file, the table row and each --set. A loaded network keeps its radii: a
    // --set of one is refused, and so is a file or row that gives another value.
    Parameters ResolveParameters(const Parameters& base, bool loading) const
    {
        Parameters p = base;
        std::string error;
        if (!options_.paramsFile.empty() && !ReadParameterFile(options_.paramsFile, p, error))
            throw UsageError{"--params: " + error};
        for (const auto& [name, value] : options_.tableSettings)
            if (!SetParameter(p, name, value, error))
                throw UsageError{"table row: " + error};
        for (const auto& [name, value] : options_.settings) {
            if (loading && ShapesWeightWindows(name))
                throw UsageError{"--set " + name + "=" + value + ": a radius cannot change with --load (the " +
                                 "loaded network's weight windows are drawn)"};
            if (!SetParameter(p, name, value, error))
                throw UsageError{"--set: " + error};
        }
        if (const std::string fault = CheckParameters(p); !fault.empty())
            throw UsageError{"parameters: " + fault};
        if (loading) {
            for (const std::string& name : ParameterNames())
                if (ShapesWeightWindows(name) && ParameterText(p, name) != ParameterText(base, name))
                    throw UsageError{name + " = " + ParameterText(p, name) + ": a radius cannot change with " +
                                     "--load; " + options_.load + " has " + ParameterText(base, name)};
        }
        return p;
    }

    // DIR/params.toml: the parameters the run trains with.
    void WriteParameterFile()
    {
        ReplacingFile file(dir_ + "params.toml");
        if (!file.Stream())
            throw Failure{file.Error()};
        std::fputs(ParametersToml(run_.CurrentParameters()).c_str(), file.Stream());
        if (!file.Commit())
            throw Failure{file.Error()};
    }

    // A run without its log is of no use: another run holding it ends this one here.
    void OpenLog()
    {
        const std::string path = dir_ + "log";
        std::string error;
        if (!run_.OpenLog(path, error))
            throw Failure{"cannot write " + path + ": " + error};
    }

    // One map measurement: the spot map's selectivity block in the log and its metrics
    // line on stdout, then the grating map (read from the weights alone) and its line.
    MapMeasurement Measure()
    {
        MapMeasurement maps = run_.MeasureMaps();
        const MapMetrics& m = maps.spot;
        std::printf("metrics step %d smoothness_deg %.3f pinwheels %d unresponsive %d\n", m.step,
                    m.smoothnessDeg, m.pinwheels, m.unresponsive);
        const GratingMapAnalysis& g = maps.gratings.analysis;
        std::printf("gratings step %d smoothness_deg %s pinwheels %d hypercolumn_units %s pinwheel_density %s "
                    "mean_selectivity %s unresponsive %d\n",
                    maps.gratings.step, FixedDecimal(g.smoothnessDeg, 3).c_str(), g.pinwheels,
                    FixedDecimal(g.hypercolumnSize, 3).c_str(), FixedDecimal(g.pinwheelDensity, 3).c_str(),
                    FixedDecimal(g.meanSelectivity, 3).c_str(), g.unresponsive);
        std::fflush(stdout);
        records_.push_back({m, maps.spotScale, g, maps.ocular});
        RecordForPictures(maps, records_.back());
        return maps;
    }

    void Save()
    {
        std::string error;
        if (!run_.Save(options_.save, error))
            throw Failure{error};
    }

    void WritePicture(const std::string& path, const std::vector<float>& angles);
    // --pictures: what each measurement adds to the plots, and the pictures and report.
    void RecordForPictures(const MapMeasurement& maps, const MeasurementRecord& record);
    void WritePictures();

    void WriteMetrics()
    {
        if (options_.metrics.empty())
            return;
        nlohmann::ordered_json measurements = nlohmann::ordered_json::array();
        for (const MeasurementRecord& record : records_) {
            const MapMetrics& m = record.spot;
            const GratingMapAnalysis& g = record.gratings;
            measurements.push_back({{"step", m.step},
                                    {"histogram", m.histogram},
                                    {"smoothness_deg", m.smoothnessDeg},
                                    {"pinwheels", m.pinwheels},
                                    {"unresponsive", m.unresponsive},
                                    {"hypercolumn_units", JsonReal(record.spotScale.hypercolumnSize)},
                                    {"pinwheel_density", JsonReal(record.spotScale.pinwheelDensity)},
                                    {"gratings",
                                     {{"histogram", g.histogram},
                                      {"smoothness_deg", JsonReal(g.smoothnessDeg)},
                                      {"pinwheels", g.pinwheels},
                                      {"hypercolumn_units", JsonReal(g.hypercolumnSize)},
                                      {"pinwheel_density", JsonReal(g.pinwheelDensity)},
                                      {"mean_selectivity", JsonReal(g.meanSelectivity)},
                                      {"unresponsive", g.unresponsive}}},
                                    {"ocular_dominance",
                                     {{"mean", JsonReal(record.ocularDominance.mean)},
                                      {"sd", JsonReal(record.ocularDominance.sd)}}}});
        }
        ReplacingFile file(options_.metrics);
        if (!file.Stream())
            throw Failure{file.Error()};
        // The seed first, so that a sweep's summary can tell its runs apart.
        nlohmann::ordered_json metrics = nlohmann::ordered_json::object();
        if (seed_)
            metrics["seed"] = *seed_;
        metrics["measurements"] = measurements;
        metrics["parameters"] = ParametersJson(run_.CurrentParameters());
        // A loaded network that continues with other parameters: what it had, and from when.
        if (loadedAtStep_ >= 0 && !(loadedParameters_ == run_.CurrentParameters())) {
            metrics["loaded_parameters"] = ParametersJson(loadedParameters_);
            metrics["parameters_from_step"] = loadedAtStep_;
        }
        const std::string text = metrics.dump() + "\n";
        std::fputs(text.c_str(), file.Stream());
        if (!file.Commit())
            throw Failure{file.Error()};
    }

    void WriteExports()
    {
        const KORVEL& net = run_.Weights();
        if (!options_.dumpWeights.empty()) {
            ReplacingFile dump(options_.dumpWeights, "wb");
            if (!dump.Stream())
                throw Failure{dump.Error()};
            WriteWeights(net, dump.Stream());
            if (!dump.Commit())
                throw Failure{dump.Error()};
        }
        if (options_.exportField) {
            std::string error;
            if (!WriteReceptiveField(net, options_.fieldRow, options_.fieldCol, dir_ + "rf-l.log",
                                     dir_ + "rf-r.log", error))
                throw Failure{error};
        }
    }

    // One line per map unit of the closing measurement, rows then columns ascending.
    void WriteUnitTable(const MapMeasurement& closing)
    {
        if (options_.unitTable.empty())
            return;
        const std::vector<bool>& spotResponsive = closing.spotResponsive;
        const GratingMap& map = closing.gratings.map;
        std::string text =
            "row,col,spot_angle,spot_responsive,grating_preference,grating_selectivity,grating_period,"
            "rf_centre_row,rf_centre_col,rf_axis,rf_elongation,ocular_dominance\n";
        auto real = [&](double value) {
            text += GeneralDecimal(value, 9);
            text += ',';
        };
        for (std::size_t i = 0; i < map.units.size(); ++i) {
            const int side = map.side;
            const GratingResponse& grating = map.units[i];
            const ReceptiveFieldShape& shape = closing.gratings.shapes[i];
            text += std::to_string(map.margin + static_cast<int>(i) / side) + ',' +
                    std::to_string(map.margin + static_cast<int>(i) % side) + ',';
            real(closing.spotAngles[i]);
            text += spotResponsive[i] ? "1," : "0,";
            real(grating.preference);
            real(grating.selectivity);
            text += std::to_string(grating.period) + ',';
            real(shape.centreRow);
            real(shape.centreCol);
            real(shape.axis);
            real(shape.elongation);
            text += GeneralDecimal(closing.ocularDominance[i], 9) + '\n';
        }
        ReplacingFile file(options_.unitTable);
        if (!file.Stream())
            throw Failure{file.Error()};
        std::fputs(text.c_str(), file.Stream());
        if (!file.Commit())
            throw Failure{file.Error()};
    }

    const TrainerOptions& options_;
    const std::string dir_;
    korvel::Run run_{MapMargin};
    std::vector<MeasurementRecord> records_;
    std::string origin_;  // "seed N", or the snapshot loaded and its step
    std::optional<std::uint32_t> seed_;  // the seed of a new network; none for a loaded one
    Parameters loadedParameters_;  // a loaded snapshot's parameters
    int loadedAtStep_ = -1;        // its step count; -1 for a new network
    std::unique_ptr<PictureReport> pictures_;
};
}  // namespace

#ifdef KORVEL_PICTURES
void TrainingRun::WritePicture(const std::string& path, const std::vector<float>& angles)
{
    std::string error;
    if (!SaveMapPicture(path, PaintMapPicture(angles, MapMargin, korvel::CortexSide), error))
        throw Failure{error};
}
#else
void TrainingRun::WritePicture(const std::string& path, const std::vector<float>&)
{
    throw Failure{"cannot write " + path + ": this build has no pictures (it was built without Qt)"};
}
#endif

// ---- --pictures DIR: the pictures of the trained network and DIR/report.html ---------------
#ifdef KORVEL_PICTURES
namespace {

// Where the plots of the report come from: the report script beside the executable (the
// build copies it there), run by this Python.
constexpr const char* ReportPython = "/usr/bin/python3";
constexpr const char* ReportScriptName = "korvel-report.py";
constexpr int ScriptFoundNoMatplotlib = 3;  // korvel-report.py's status without matplotlib

std::string ReportScriptPath()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : (executable.parent_path() / ReportScriptName).string();
}

// A number for a caption or table, with a decimal point whatever the locale.
std::string Shown(double value, int digits = 4) { return QString::number(value, 'g', digits).toStdString(); }

class PictureReport {
public:
    explicit PictureReport(const TrainerOptions& options) : options_(options), dir_(options.pictures + "/") {}

    // What each measurement found, for the plots; the last one's maps for the pictures.
    void Record(const MapMeasurement& maps, const MeasurementRecord& record)
    {
        measurements_.push_back(record);
        grating_ = maps.gratings;
        closing_ = maps.spotAngles;
        ocularDominance_ = maps.ocularDominance;
    }

    // Every picture, then the plots and the report; a file that cannot be written ends the
    // run (Failure), plots that cannot be drawn only leave a note and a warning.
    void Write(const korvel::Run& run, const std::string& origin)
    {
        if (measurements_.empty())
            return;
        std::error_code ignored;
        std::filesystem::create_directories(options_.pictures, ignored);
        const OffscreenGui gui;
        const KORVEL& net = run.Weights();
        const int margin = run.MapMargin();
        const std::string caption = origin + "  \u00b7  step " + std::to_string(net.StepCount);
        const MapMetrics& spot = measurements_.back().spot;
        const GratingMapAnalysis& gratings = grating_.analysis;
        std::vector<double> preferences;
        std::vector<bool> responsive;
        for (const GratingResponse& unit : grating_.map.units) {
            preferences.push_back(unit.preference);
            responsive.push_back(unit.responsive);
        }
        constexpr int every = 6;
        const struct {
            const char* file;
            const char* title;
            std::string description;
            QImage picture;
        } pictures[] = {
            {"spot-map.png", "Spot map",
             "the spot map as the window paints it: each unit's best test spot angle as a grey (how far it lies "
             "from 0\u00b0) and a line at that angle",
             PaintSpotMapPicture(closing_, margin, caption)},
            {"grating-map.png", "Grating map",
             "each unit's preferred grating orientation as hue, its selectivity over the map's largest as "
             "brightness: dark units are unselective",
             PaintGratingMapPicture(grating_.map, caption)},
            {"spot-map-colour.png", "Spot map in colour",
             "the spot map in the grating map's hues at full brightness, to set beside it",
             PaintSpotHuePicture(closing_, margin, caption)},
            {"selectivity.png", "Grating selectivity",
             "each unit's grating selectivity |V| / \u03a3 R_k over the map's largest, as grey",
             PaintSelectivityPicture(grating_.map, caption)},
            {"receptive-fields.png", "Receptive fields",
             "the left afferent weights of every " + std::to_string(every) +
                 "th unit, all tiles on one colour scale symmetric about 0",
             PaintReceptiveFieldGrid(SampledLeftWindows(net, margin, every), margin, every, net.AffRadius,
                                     caption)},
            {"power-spectrum.png", "Power spectrum",
             "power of exp(2i\u00b7preference) of the grating map over the wavevectors; the circle is the "
             "power-weighted mean |k|, which gives the hypercolumn size \u039b",
             PaintPowerSpectrumPicture(PowerSpectrum(preferences, responsive, grating_.map.side),
                                       grating_.map.side, gratings.hypercolumnSize, caption)},
            {"spot-histogram.png", "Spot histogram", "units per test angle of the spot map",
             PaintHistogramPicture(spot.histogram, "Spot map: units per test angle",
                                   std::to_string(spot.unresponsive) + " unresponsive, counted at 0\u00b0", caption)},
            {"grating-histogram.png", "Grating histogram",
             "responsive units per 7.5\u00b0 bin of grating preference",
             PaintHistogramPicture(gratings.histogram, "Grating map: units per preference bin",
                                   std::to_string(gratings.unresponsive) + " unresponsive, left out", caption)},
            {"ocular-dominance.png", "Ocular dominance",
             "each unit's (R \u2212 L) / (R + L), L and R its largest afferent input over the test spots shown to "
             "the left and to the right eye alone: blue the left eye, red the right, white both alike",
             PaintOcularDominancePicture(ocularDominance_, margin, caption)},
            {"ocular-dominance-histogram.png", "Ocular dominance histogram",
             "units per bin of 0.1 of ocular dominance",
             PaintOcularDominanceHistogramPicture(
                 OcularDominanceHistogram(ocularDominance_),
                 "mean " + Shown(measurements_.back().ocularDominance.mean) + ", sd " +
                     Shown(measurements_.back().ocularDominance.sd),
                 caption)},
        };
        ReportPage page;
        for (const auto& p : pictures) {
            QByteArray png;
            std::string error;
            const std::string path = dir_ + p.file;
            if (!EncodePng(path, p.picture, png, error) || !SaveFileBytes(path, png, error))
                throw Failure{error};
            page.pictures.push_back({p.file, p.title, p.description, png});
        }

        page.title = "korvel-train: " + origin + ", step " + std::to_string(net.StepCount);
        page.summary = std::to_string(net.StepCount - measurements_.front().spot.step) + " iterations to step " +
                       std::to_string(net.StepCount) + ", " + std::to_string(measurements_.size()) +
                       " map measurements; korvel " + korvel::Version;
        page.closing = ClosingTable(spot, measurements_.back().spotScale, gratings);
        page.parameters = Parameters(net, origin);
        AddPlots(page, origin);
        std::string error;
        const std::string html = ReportHtml(page);
        if (!SaveFileBytes(dir_ + "report.html", QByteArray::fromStdString(html), error))
            throw Failure{error};
    }

private:

    static ReportTable ClosingTable(const MapMetrics& spot, const MapScale& scale, const GratingMapAnalysis& g)
    {
        return {{"", "spot map", "grating map"},
                {{"smoothness (degrees)", Shown(spot.smoothnessDeg), Shown(g.smoothnessDeg)},
                 {"pinwheels", std::to_string(spot.pinwheels), std::to_string(g.pinwheels)},
                 {"hypercolumn size \u039b (units)", Shown(scale.hypercolumnSize), Shown(g.hypercolumnSize)},
                 {"pinwheel density \u03c1", Shown(scale.pinwheelDensity), Shown(g.pinwheelDensity)},
                 {"mean selectivity", "\u2014", Shown(g.meanSelectivity)},
                 {"unresponsive units", std::to_string(spot.unresponsive), std::to_string(g.unresponsive)}}};
    }

    ReportTable Parameters(const KORVEL& net, const std::string& origin) const
    {
        std::string periods;
        for (int period : GratingPeriods)
            periods += (periods.empty() ? "" : ", ") + std::to_string(period);
        return {{"parameter", "value"},
                {{"run", origin},
                 {"steps", std::to_string(options_.steps)},
                 {"closing step", std::to_string(net.StepCount)},
                 {"threads", std::to_string(ComputeThreads())},
                 {"map measured every", options_.measureEvery ? std::to_string(options_.measureEvery) + " iterations"
                                                              : "before and after training only"},
                 {"cortex, retina (cells a side)", std::to_string(net.CortexSize) + ", " +
                                                       std::to_string(net.RetinaSize)},
                 {"map margin, map side (units)", std::to_string(MapMargin) + ", " +
                                                      std::to_string(net.CortexSize - 2 * MapMargin)},
                 {"SigmaLong, SigmaShort (retina cells)", Shown(net.SigmaLong) + ", " + Shown(net.SigmaShort)},
                 {"GammaExc, GammaInh", Shown(net.GammaExc) + ", " + Shown(net.GammaInh)},
                 {"AffRadius (retina cells)", std::to_string(net.AffRadius)},
                 {"ExcRadius, InhRadius (cortex cells)",
                  std::to_string(net.ExcRadius) + ", " + std::to_string(net.InhRadius)},
                 {"SettlePasses", std::to_string(net.SettlePasses)},
                 {"RightEye", RightEyeWord(net.RightEye)},
                 {"grating periods (retina cells)", periods},
                 {"test angles", std::to_string(TestAngleCount) + " (k\u00b7180\u00b0/24)"}}};
    }

    // With --measure-every, the measurements go to DIR/report-data.json and the report
    // script draws DIR/plots.png from them; without it there is nothing to plot.
    void AddPlots(ReportPage& page, const std::string& origin) const
    {
        if (!options_.measureEvery) {
            page.plotsNote = "No plots: they need --measure-every N (this run measured the map before and after "
                             "training only).";
            return;
        }
        const std::string data = dir_ + "report-data.json", plots = dir_ + "plots.png";
        WriteData(data, origin);
        const std::string missing = DrawPlots(data, plots);
        if (missing.empty()) {
            std::ifstream file(plots, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            page.plots = QByteArray::fromStdString(bytes);
            page.plotsNote = "Drawn by " + std::string(ReportScriptName) + " (matplotlib) from report-data.json.";
            if (!page.plots.isEmpty())
                return;
        }
        page.plots.clear();
        page.plotsNote = "The plots are missing: " + (missing.empty() ? "cannot read " + plots : missing) +
                         ". The numbers are in report-data.json.";
        std::fprintf(stderr, "korvel-train: warning: %sreport.html has no plots: %s\n", dir_.c_str(),
                     (missing.empty() ? "cannot read " + plots : missing).c_str());
    }

    void WriteData(const std::string& path, const std::string& origin) const
    {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const MeasurementRecord& m : measurements_)
            list.push_back({{"step", m.spot.step},
                            {"spot",
                             {{"smoothness_deg", m.spot.smoothnessDeg},
                              {"pinwheels", m.spot.pinwheels},
                              {"hypercolumn_units", m.spotScale.hypercolumnSize},
                              {"pinwheel_density", m.spotScale.pinwheelDensity},
                              {"unresponsive", m.spot.unresponsive}}},
                            {"gratings",
                             {{"smoothness_deg", m.gratings.smoothnessDeg},
                              {"pinwheels", m.gratings.pinwheels},
                              {"hypercolumn_units", m.gratings.hypercolumnSize},
                              {"pinwheel_density", m.gratings.pinwheelDensity},
                              {"mean_selectivity", m.gratings.meanSelectivity},
                              {"unresponsive", m.gratings.unresponsive}}}});
        ReplacingFile file(path);
        if (!file.Stream())
            throw Failure{file.Error()};
        const std::string text = nlohmann::ordered_json{{"run", origin}, {"measurements", list}}.dump() + "\n";
        std::fputs(text.c_str(), file.Stream());
        if (!file.Commit())
            throw Failure{file.Error()};
    }

    // Runs the report script by fork and exec (no shell), its stdout joined to stderr so
    // that the trainer's stdout keeps its lines. Returns why there are no plots, or "".
    static std::string DrawPlots(const std::string& data, const std::string& plots)
    {
        const std::string script = ReportScriptPath();
        if (access(ReportPython, X_OK) != 0)
            return std::string(ReportPython) + " is missing (Debian package python3)";
        if (script.empty() || access(script.c_str(), R_OK) != 0)
            return "the report script " + (script.empty() ? std::string(ReportScriptName) : script) + " is missing";
        std::vector<std::string> args{ReportPython, script, data, plots};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t child = fork();
        if (child < 0)
            return std::string("cannot start ") + ReportPython + ": " + std::strerror(errno);
        if (child == 0) {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            execv(ReportPython, argv.data());
            _exit(127);
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0)
            if (errno != EINTR)
                return std::string("cannot wait for ") + ReportScriptName + ": " + std::strerror(errno);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return "";
        if (WIFEXITED(status) && WEXITSTATUS(status) == ScriptFoundNoMatplotlib)
            return "matplotlib is missing (Debian package python3-matplotlib)";
        return std::string(ReportScriptName) + " failed (" +
               (WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                  : "signal " + std::to_string(WTERMSIG(status))) +
               ")";
    }

    const TrainerOptions& options_;
    const std::string dir_;
    std::vector<MeasurementRecord> measurements_;
    GratingMeasurement grating_;  // of the last measurement
    std::vector<float> closing_;  // the last spot map
    std::vector<double> ocularDominance_;  // of the last measurement
};
}  // namespace

TrainingRun::TrainingRun(const TrainerOptions& options) : options_(options), dir_(options.dir + "/")
{
    if (!options.pictures.empty())
        pictures_ = std::make_unique<PictureReport>(options);
}

void TrainingRun::RecordForPictures(const MapMeasurement& maps, const MeasurementRecord& record)
{
    if (pictures_)
        pictures_->Record(maps, record);
}

void TrainingRun::WritePictures()
{
    if (pictures_)
        pictures_->Write(run_, origin_);
}
#else
namespace {
class PictureReport {};
}  // namespace

// A build without Qt refuses --pictures before anything is written.
TrainingRun::TrainingRun(const TrainerOptions& options) : options_(options), dir_(options.dir + "/")
{
    if (!options.pictures.empty())
        throw Failure{"cannot write " + options.pictures + ": this build has no pictures (it was built without Qt)"};
}
void TrainingRun::RecordForPictures(const MapMeasurement&, const MeasurementRecord&) {}
void TrainingRun::WritePictures() {}
#endif
TrainingRun::~TrainingRun() = default;

int main(int argc, char** argv)
{
    TrainerOptions options;
    const std::string problem = ParseTrainerOptions(std::vector<std::string>(argv + 1, argv + argc), options);
    if (!problem.empty()) {
        std::fprintf(stderr, "korvel-train: %s\n%s", problem.c_str(), TrainerUsage);
        return 2;
    }
    if (options.helpWanted) {
        std::fputs(TrainerUsage, stdout);
        return 0;
    }
    if (options.versionWanted) {
        std::printf("korvel-train %s\n", korvel::Version);
        return 0;
    }
    // A broken parameter table is refused before anything is written, as a usage error.
    const std::string tableProblem = ApplyParameterTable(options);
    if (!tableProblem.empty()) {
        std::fprintf(stderr, "korvel-train: %s\n", tableProblem.c_str());
        return 2;
    }
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    try {
        return TrainingRun(options).Run();
    } catch (const UsageError& refusal) {
        std::fprintf(stderr, "korvel-train: %s\n", refusal.message.c_str());
        return 2;
    } catch (const Failure& failure) {
        std::fprintf(stderr, "korvel-train: %s\n", failure.message.c_str());
        return 1;
    }
}
