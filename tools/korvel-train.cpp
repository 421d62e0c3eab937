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
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/TrainerOptions.h"
#include "model/DecimalText.h"
#include "model/GratingMap.h"
#include "model/Korvelmodel.h"
#include "model/MapAnalysis.h"
#include "model/MapMetrics.h"
#include "model/OrientationMap.h"
#include "model/OutputFile.h"
#include "model/Parallel.h"
#include "model/ReceptiveField.h"
#include "model/ReceptiveFieldShape.h"
#include "model/Run.h"
#include "model/Snapshot.h"
#include "model/Version.h"
#include "model/WeightDump.h"
#ifdef KORVEL_PICTURES
#include "picture/MapPicture.h"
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

// What one map measurement found: the spot map's metrics and scale, and the grating map's
// analysis.
struct MeasurementRecord {
    MapMetrics spot;
    MapScale spotScale;
    GratingMapAnalysis gratings;
};

// The two maps of one measurement: the spot map's angles (as MeasureMap returned them)
// and the grating map with the receptive-field shapes of the same units.
struct MapsMeasured {
    std::vector<float> spotAngles;
    GratingMeasurement gratings;
};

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

class TrainingRun {
public:
    explicit TrainingRun(const TrainerOptions& options) : options_(options), dir_(options.dir + "/") {}

    int Run()
    {
        SetComputeThreads(options_.threads > 0 ? options_.threads
                                               : static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
        StartNetwork();
        std::error_code ignored;
        std::filesystem::create_directories(options_.dir, ignored);
        OpenLog();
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
        const MapsMeasured closing = Measure();
        // A log that could not be written is reported once the other results are safe.
        const std::string logFailure = run_.CloseLog();
        if (!options_.save.empty())
            Save();
        if (!options_.mapPicture.empty())
            WritePicture(options_.mapPicture, closing.spotAngles);
        WriteMetrics();
        WriteExports();
        WriteUnitTable(closing);
        if (!logFailure.empty())
            throw Failure{"cannot write " + dir_ + "log: " + logFailure};
        return stopRequested ? InterruptedStatus : 0;
    }

private:
    // A snapshot is read, and the steps checked against its step count, before anything
    // is written.
    void StartNetwork()
    {
        try {
            if (options_.load.empty()) {
                const std::uint32_t seed =
                    options_.seedGiven ? options_.seed : static_cast<std::uint32_t>(std::time(nullptr));
                std::printf("seed %u\n", seed);
                std::fflush(stdout);
                run_.StartFromSeed(seed);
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
            std::printf("loaded %s step %d\n", options_.load.c_str(), step);
            std::fflush(stdout);
            run_.StartFromSnapshot(snapshot);
        } catch (const std::bad_alloc&) {
            throw Failure{"not enough memory for a network"};
        }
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
    MapsMeasured Measure()
    {
        MapsMeasured maps;
        maps.spotAngles = run_.MeasureMap();
        const MapMetrics m = run_.Metrics(maps.spotAngles);
        std::printf("metrics step %d smoothness_deg %.3f pinwheels %d unresponsive %d\n", m.step,
                    m.smoothnessDeg, m.pinwheels, m.unresponsive);
        std::fflush(stdout);
        const MapScale spotScale = run_.SpotMapScale(maps.spotAngles, m);
        maps.gratings = run_.MeasureGrating();
        const GratingMapAnalysis& g = maps.gratings.analysis;
        std::printf("gratings step %d smoothness_deg %s pinwheels %d hypercolumn_units %s pinwheel_density %s "
                    "mean_selectivity %s unresponsive %d\n",
                    maps.gratings.step, FixedDecimal(g.smoothnessDeg, 3).c_str(), g.pinwheels,
                    FixedDecimal(g.hypercolumnSize, 3).c_str(), FixedDecimal(g.pinwheelDensity, 3).c_str(),
                    FixedDecimal(g.meanSelectivity, 3).c_str(), g.unresponsive);
        std::fflush(stdout);
        records_.push_back({m, spotScale, g});
        return maps;
    }

    void Save()
    {
        std::string error;
        if (!run_.Save(options_.save, error))
            throw Failure{error};
    }

    void WritePicture(const std::string& path, const std::vector<float>& angles);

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
                                      {"unresponsive", g.unresponsive}}}});
        }
        ReplacingFile file(options_.metrics);
        if (!file.Stream())
            throw Failure{file.Error()};
        const std::string text = nlohmann::ordered_json{{"measurements", measurements}}.dump() + "\n";
        std::fputs(text.c_str(), file.Stream());
        if (!file.Commit())
            throw Failure{file.Error()};
    }

    void WriteExports()
    {
        const KORVEL& net = *run_.Network();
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
    void WriteUnitTable(const MapsMeasured& closing)
    {
        if (options_.unitTable.empty())
            return;
        const std::vector<bool> spotResponsive =
            ResponsiveUnits(*run_.Network(), run_.MapMargin(), closing.spotAngles);
        const GratingMap& map = closing.gratings.map;
        std::string text =
            "row,col,spot_angle,spot_responsive,grating_preference,grating_selectivity,grating_period,"
            "rf_centre_row,rf_centre_col,rf_axis,rf_elongation\n";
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
            text += GeneralDecimal(shape.elongation, 9) + '\n';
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
