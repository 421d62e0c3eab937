// korvel-train: the headless trainer. Constructs a network, measures its map, trains it
// and measures it again, writing the same run log as the window does.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "TrainerOptions.h"
#include "model/Korvelmodel.h"
#include "model/OrientationMap.h"
#include "model/OutputFile.h"
#include "model/ReceptiveField.h"
#include "model/WeightDump.h"

namespace {
constexpr int MapMargin = 18;

int Fail(const std::string& message)
{
    std::fprintf(stderr, "korvel-train: %s\n", message.c_str());
    return 1;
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

int Train(const TrainerOptions& options)
{
    const std::uint32_t seed = options.seedGiven ? options.seed : static_cast<std::uint32_t>(std::time(nullptr));
    std::printf("seed %u\n", seed);
    std::fflush(stdout);
    RandomSeed(seed);

    std::error_code ignored;
    std::filesystem::create_directories(options.dir, ignored);
    const std::string dir = options.dir + "/";

    std::unique_ptr<KORVEL> net;
    try {
        net = std::make_unique<KORVEL>();
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory for a network");
    }

    ReplacingFile log(dir + "log");
    if (!log.Stream())
        return Fail(log.Error());
    net->LogStream = log.Stream();

    MeasureOrientationMap(*net, MapMargin, log.Stream());
    Progress progress(options.steps);
    for (int step = 0; step < options.steps; ++step) {
        net->PresentRandomInput();
        net->Iterate();
        progress.Update(step + 1);
    }
    MeasureOrientationMap(*net, MapMargin, log.Stream());
    net->LogStream = nullptr;
    if (!log.Commit())
        return Fail(log.Error());

    if (!options.dumpWeights.empty()) {
        ReplacingFile dump(options.dumpWeights, "wb");
        if (!dump.Stream())
            return Fail(dump.Error());
        WriteWeights(*net, dump.Stream());
        if (!dump.Commit())
            return Fail(dump.Error());
    }
    if (options.exportField) {
        std::string error;
        if (!WriteReceptiveField(*net, options.fieldRow, options.fieldCol, dir + "rf-l.log", dir + "rf-r.log", error))
            return Fail(error);
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    TrainerOptions options;
    const std::string problem = ParseTrainerOptions(std::vector<std::string>(argv + 1, argv + argc), options);
    if (!problem.empty()) {
        std::fprintf(stderr, "korvel-train: %s\n%s", problem.c_str(), TrainerUsage);
        return 2;
    }
    return Train(options);
}
