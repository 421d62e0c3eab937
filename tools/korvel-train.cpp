// korvel-train: the headless trainer. Constructs (or loads) a network, measures its map,
// trains it and measures it again, writing the same run log as the window does.
#include <chrono>
#include <cerrno>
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

#include "TrainerOptions.h"
#include "model/Korvelmodel.h"
#include "model/MapMetrics.h"
#include "model/OrientationMap.h"
#include "model/OutputFile.h"
#include "model/Parallel.h"
#include "model/ReceptiveField.h"
#include "model/RunLog.h"
#include "model/Snapshot.h"
#include "model/Version.h"
#include "model/WeightDump.h"
#ifdef KORVEL_PICTURES
#include "MapPicture.h"
#endif

namespace {
constexpr int MapMargin = 18;
constexpr int MapSide = KorvelCortexSize - 2 * MapMargin;
constexpr int InterruptedStatus = 130;

volatile std::sig_atomic_t stopRequested = 0;
void RequestStop(int) { stopRequested = 1; }

struct Failure {
    std::string message;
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
        std::error_code ignored;
        std::filesystem::create_directories(options_.dir, ignored);
        StartNetwork();
        OpenLog();
        const std::vector<float> opening = Measure();
        if (options_.load.empty())
            firstMap_ = opening;
        if (!options_.firstMapPicture.empty())
            WritePicture(options_.firstMapPicture, firstMap_);

        if (net_->StepCount > INT32_MAX - options_.steps)
            throw Failure{"--steps would take the step count past 2147483647"};
        Progress progress(options_.steps);
        int done = 0;
        while (done < options_.steps && !stopRequested) {
            net_->PresentRandomInput();
            net_->Iterate();
            ++done;
            progress.Update(done);
            const bool last = done == options_.steps;
            if (options_.measureEvery && done % options_.measureEvery == 0 && !last && !stopRequested)
                Measure();
            if (options_.saveEvery && done % options_.saveEvery == 0 && !last && !options_.save.empty())
                Save();
        }
        const std::vector<float> closing = Measure();
        // A log that could not be written is reported once the other results are safe.
        const std::string logFailure = CloseLog();
        if (!options_.save.empty())
            Save();
        if (!options_.mapPicture.empty())
            WritePicture(options_.mapPicture, closing);
        WriteMetrics();
        WriteExports();
        if (!logFailure.empty())
            throw Failure{logFailure};
        return stopRequested ? InterruptedStatus : 0;
    }

private:
    void StartNetwork()
    {
        Snapshot snapshot;
        if (!options_.load.empty()) {
            std::string error;
            if (!ReadSnapshotFile(options_.load, snapshot, error))
                throw Failure{error};
        } else {
            const std::uint32_t seed =
                options_.seedGiven ? options_.seed : static_cast<std::uint32_t>(std::time(nullptr));
            std::printf("seed %u\n", seed);
            std::fflush(stdout);
            RandomSeed(seed);
        }
        try {
            net_ = std::make_unique<KORVEL>();
        } catch (const std::bad_alloc&) {
            throw Failure{"not enough memory for a network"};
        }
        if (!options_.load.empty())
            firstMap_ = RestoreSnapshot(snapshot, *net_);
    }

    // A run without its log is of no use: another run holding it ends this one here.
    void OpenLog()
    {
        const std::string path = dir_ + "log";
        std::string error;
        log_ = OpenRunLog(path, error);
        if (!log_)
            throw Failure{"cannot write " + path + ": " + error};
        net_->LogStream = log_;
    }

    // Closes the run log; returns what went wrong in writing it, or an empty string.
    std::string CloseLog()
    {
        net_->LogStream = nullptr;
        const std::string failure = RunLogFailure(log_);
        const bool closeFailed = std::fclose(log_) != 0;
        log_ = nullptr;
        if (failure.empty() && !closeFailed)
            return "";
        return "cannot write " + dir_ + "log: " + (failure.empty() ? std::strerror(errno) : failure);
    }

    // One map measurement: its selectivity block in the log, written in one piece so that
    // the log holds all of it or none, and its metrics line on stdout.
    std::vector<float> Measure()
    {
        char* block = nullptr;
        std::size_t blockSize = 0;
        FILE* blockStream = open_memstream(&block, &blockSize);
        const std::vector<float> angles = MeasureOrientationMap(*net_, MapMargin, blockStream ? blockStream : log_);
        if (blockStream) {
            std::fclose(blockStream);
            std::fwrite(block, 1, blockSize, log_);
            std::free(block);
        }
        std::vector<int> indices;
        for (float angle : angles)
            indices.push_back(TestAngleIndex(angle));
        const MapMetrics m = ComputeMapMetrics(indices, MapSide, CountUnresponsive(*net_, MapMargin, angles),
                                               net_->StepCount);
        std::printf("metrics step %d smoothness_deg %.3f pinwheels %d unresponsive %d\n", m.step,
                    m.smoothnessDeg, m.pinwheels, m.unresponsive);
        std::fflush(stdout);
        metrics_.push_back(m);
        return angles;
    }

    void Save()
    {
        std::string error;
        if (!WriteSnapshotFile(options_.save, *net_, firstMap_, error))
            throw Failure{error};
    }

    void WritePicture(const std::string& path, const std::vector<float>& angles);

    void WriteMetrics()
    {
        if (options_.metrics.empty())
            return;
        nlohmann::ordered_json measurements = nlohmann::ordered_json::array();
        for (const MapMetrics& m : metrics_)
            measurements.push_back({{"step", m.step},
                                    {"histogram", m.histogram},
                                    {"smoothness_deg", m.smoothnessDeg},
                                    {"pinwheels", m.pinwheels},
                                    {"unresponsive", m.unresponsive}});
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
        if (!options_.dumpWeights.empty()) {
            ReplacingFile dump(options_.dumpWeights, "wb");
            if (!dump.Stream())
                throw Failure{dump.Error()};
            WriteWeights(*net_, dump.Stream());
            if (!dump.Commit())
                throw Failure{dump.Error()};
        }
        if (options_.exportField) {
            std::string error;
            if (!WriteReceptiveField(*net_, options_.fieldRow, options_.fieldCol, dir_ + "rf-l.log",
                                     dir_ + "rf-r.log", error))
                throw Failure{error};
        }
    }

    const TrainerOptions& options_;
    const std::string dir_;
    std::unique_ptr<KORVEL> net_;
    FILE* log_ = nullptr;
    std::vector<float> firstMap_;
    std::vector<MapMetrics> metrics_;
};
}  // namespace

#ifdef KORVEL_PICTURES
void TrainingRun::WritePicture(const std::string& path, const std::vector<float>& angles)
{
    std::string error;
    if (!SaveMapPicture(path, PaintMapPicture(angles, MapMargin, KorvelCortexSize), error))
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
    } catch (const Failure& failure) {
        std::fprintf(stderr, "korvel-train: %s\n", failure.message.c_str());
        return 1;
    }
}
