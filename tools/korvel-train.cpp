// korvel-train: the headless trainer. Constructs (or loads) a network, measures its map,
// trains it and measures it again (once in all for --steps 0), writing the same run log as
// the window does. The
// parameters come from tools/TrainerParameters, the result files from tools/TrainerResults
// and the pictures from tools/PictureReport.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "model/Korvelmodel.h"
#include "model/MeasurementStatistics.h"
#include "model/Parallel.h"
#include "model/Parameters.h"
#include "model/Run.h"
#include "model/Snapshot.h"
#include "model/Version.h"
#include "tools/ParameterTable.h"
#include "tools/TrainerOptions.h"
#include "tools/TrainerParameters.h"
#include "tools/TrainerResults.h"
#ifdef KORVEL_PICTURES
#include "picture/MapPicture.h"
#include "tools/PictureReport.h"
#endif

using namespace korvel;

namespace {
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

// Ends the run with `error` unless it is empty.
void Check(const std::string& error)
{
    if (!error.empty())
        throw Failure{error};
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

// A map picture of `angles` (--map, --first-map) that `run` measured, where the build has
// pictures.
void WriteMapPicture(const std::string& path, const std::vector<float>& angles, const korvel::Run& run)
{
#ifdef KORVEL_PICTURES
    std::string error;
    if (!SaveMapPicture(path, PaintMapPicture(angles, run.MapMargin(), run.Fields()->CortexSize), error))
        throw Failure{error};
#else
    (void)angles;
    (void)run;
    throw Failure{"cannot write " + path + ": this build has no pictures (it was built without Qt)"};
#endif
}

class TrainingRun {
public:
    explicit TrainingRun(const TrainerOptions& options) : options_(options), dir_(options.dir + "/")
    {
        if (options.pictures.empty())
            return;
#ifdef KORVEL_PICTURES
        pictures_ = std::make_unique<PictureReport>(options);
#else
        // A build without Qt refuses --pictures before anything is written.
        throw Failure{"cannot write " + options.pictures + ": this build has no pictures (it was built without Qt)"};
#endif
    }

    int Run()
    {
        SetComputeThreads(options_.threads > 0 ? options_.threads : DefaultComputeThreads());
        StartNetwork();
        std::error_code ignored;
        std::filesystem::create_directories(options_.dir, ignored);
        OpenLog();
        Check(WriteTextFile(dir_ + "params.toml", ParametersToml(run_.CurrentParameters())));
        MapMeasurement closing = Measure();
        if (!options_.firstMapPicture.empty())
            WriteMapPicture(options_.firstMapPicture, run_.FirstMap(), run_);

        // A run of no steps measures its network once: that measurement is also the closing one.
        if (options_.steps > 0) {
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
            closing = Measure();
        }
        NoteChangesToClosing(metrics_.measurements, gratingMaps_);
        // A log that could not be written is reported once the other results are safe.
        const std::string logFailure = run_.CloseLog();
        if (!options_.save.empty())
            Save();
        if (!options_.mapPicture.empty())
            WriteMapPicture(options_.mapPicture, closing.spotAngles, run_);
        WriteMetrics();
        Check(WriteExports(run_.Weights(), options_, dir_));
        if (!options_.unitTable.empty())
            Check(WriteTextFile(options_.unitTable, UnitTableText(closing)));
        if (!options_.sheetTable.empty())
            Check(WriteTextFile(options_.sheetTable, SheetTableText(MeasureSheetGratingMap(run_.Weights()))));
#ifdef KORVEL_PICTURES
        if (pictures_)
            Check(pictures_->Write(run_, origin_, metrics_.measurements));
#endif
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
            Parameters parameters;
            if (options_.load.empty()) {
                if (std::string refusal = ResolveParameters(options_, DefaultParameters, false, parameters);
                    !refusal.empty())
                    throw UsageError{refusal};
                const std::uint32_t seed =
                    options_.seedGiven ? options_.seed : static_cast<std::uint32_t>(std::time(nullptr));
                std::printf("seed %u\n", seed);
                origin_ = "seed " + std::to_string(seed);
                metrics_.seed = seed;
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
            const Parameters loaded = SnapshotParameters(snapshot);
            if (std::string refusal = ResolveParameters(options_, loaded, true, parameters); !refusal.empty())
                throw UsageError{refusal};
            std::printf("loaded %s step %d\n", options_.load.c_str(), step);
            origin_ = options_.load + " (loaded at step " + std::to_string(step) + ")";
            std::fflush(stdout);
            run_.StartFromSnapshot(snapshot);
            if (!run_.ChangeParameters(parameters, error))
                throw UsageError{error};
            loaded_ = loaded;
            loadedAtStep_ = step;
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

    // One map measurement: the spot map's selectivity block in the log, the grating map
    // (read from the weights alone) and the ocular dominance, and their lines on stdout.
    MapMeasurement Measure()
    {
        MapMeasurement maps = run_.MeasureMaps();
        const MeasurementStatistics statistics = StatisticsOf(maps);
        std::fputs(MeasurementLines(statistics).c_str(), stdout);
        std::fflush(stdout);
        metrics_.measurements.push_back(statistics);
        gratingMaps_.push_back(maps.gratings.map);
#ifdef KORVEL_PICTURES
        if (pictures_)
            pictures_->Record(maps, statistics);
#endif
        return maps;
    }

    void Save()
    {
        std::string error;
        if (!run_.Save(options_.save, error))
            throw Failure{error};
    }

    void WriteMetrics()
    {
        if (options_.metrics.empty())
            return;
        metrics_.parameters = run_.CurrentParameters();
        // A loaded network that continues with other parameters: what it had, and from when.
        if (loaded_ && !(*loaded_ == metrics_.parameters)) {
            metrics_.loadedParameters = loaded_;
            metrics_.parametersFromStep = loadedAtStep_;
        }
        Check(WriteTextFile(options_.metrics, MetricsText(metrics_)));
    }

    const TrainerOptions& options_;
    const std::string dir_;
    korvel::Run run_;
    MetricsRecord metrics_;
    std::vector<GratingMap> gratingMaps_;  // the grating map of each measurement, in order
    std::string origin_;  // "seed N", or the snapshot loaded and its step
    std::optional<Parameters> loaded_;  // a loaded snapshot's parameters
    int loadedAtStep_ = -1;             // its step count
#ifdef KORVEL_PICTURES
    std::unique_ptr<PictureReport> pictures_;
#endif
};
}  // namespace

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
    // --check: the parameters a new network would train with, refused or not; nothing written.
    if (options.check) {
        Parameters parameters;
        const std::string refusal = ResolveParameters(options, DefaultParameters, false, parameters);
        if (!refusal.empty()) {
            std::fprintf(stderr, "korvel-train: %s\n", refusal.c_str());
            return 2;
        }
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
