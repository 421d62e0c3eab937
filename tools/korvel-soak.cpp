// korvel-soak: trains one network far past the steps where the learning rates turn
// negative, watching for the first weight, activity or group sum that is not finite and
// reporting the map metrics along the way; then continues a snapshot taken half way and
// checks that it ends in exactly the same state.
//
//   korvel-soak [--seed N] [--steps N] [--measure-every N] [--continue-at N] [--threads N]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include <CLI/CLI.hpp>

#include "model/Korvelmodel.h"
#include "model/MapMetrics.h"
#include "model/OrientationMap.h"
#include "model/Parallel.h"
#include "model/Run.h"
#include "model/Snapshot.h"
#include "model/WeightWalk.h"

using namespace korvel;

namespace {
struct Settings {
    std::uint32_t seed = 1;
    int steps = 40100;
    int measureEvery = 1000;
    int continueAt = 20000;
    int threads = 0;
};

// The first value of the network that is not finite, described; empty if all are.
std::string FirstNonFinite(const KORVEL& net)
{
    char where[160];
    for (int r = 0; r < net.CortexSize; ++r)
        for (int c = 0; c < net.CortexSize; ++c)
            if (!std::isfinite(net.Activity[r][c]) || !std::isfinite(net.PrevActivity[r][c])) {
                std::snprintf(where, sizeof where, "activity of unit (%d, %d)", r, c);
                return where;
            }
    static const char* const groupNames[] = {"left afferent", "right afferent", "lateral"};
    std::string found;
    // Sums of the unit's four weight groups (left, right, core, ring), in walk order: a
    // unit's groups are complete before the next unit starts.
    float sums[4] = {};
    int unitRow = 0, unitCol = 0;
    auto checkSums = [&] {
        if (found.empty() && !(std::isfinite(sums[0]) && std::isfinite(sums[1]) && std::isfinite(sums[2]) && std::isfinite(sums[3]))) {
            std::snprintf(where, sizeof where, "a weight group sum of unit (%d, %d)", unitRow, unitCol);
            found = where;
        }
    };
    korvel::VisitWindowWeights(net, [&](const korvel::WeightPosition& p, const float& w) {
        if (!found.empty())
            return;
        if (p.row != unitRow || p.col != unitCol) {
            checkSums();
            sums[0] = sums[1] = sums[2] = sums[3] = 0;
            unitRow = p.row;
            unitCol = p.col;
        }
        const bool ring = p.group == korvel::WeightGroup::Lateral && !net.InCore(p.row, p.col, p.a, p.b);
        sums[static_cast<int>(p.group) + (ring ? 1 : 0)] += w;
        if (!std::isfinite(w)) {
            std::snprintf(where, sizeof where, "%s weight of unit (%d, %d) from (%d, %d)",
                          groupNames[static_cast<int>(p.group)], p.row, p.col, p.a, p.b);
            found = where;
        }
    });
    checkSums();
    return found;
}

float LargestWeightMagnitude(const KORVEL& net)
{
    float largest = 0;
    korvel::VisitWindowWeights(net, [&](const korvel::WeightPosition&, const float& w) {
        largest = std::fmax(largest, std::fabs(w));
    });
    return largest;
}

// Reads the options into `settings`; returns what is wrong with them, or an empty string.
std::string Parse(int argc, char** argv, Settings& settings)
{
    CLI::App app("korvel-soak");
    app.set_help_flag();  // no options but these
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // Plain decimal digits, checked and read here: CLI11 would take "010" for octal.
    const auto count = [&app](const char* name, auto& target, unsigned long long low) {
        using Target = std::remove_reference_t<decltype(target)>;
        const auto store = [&target](const std::string& text) { target = static_cast<Target>(std::stoull(text)); };
        const auto check = [low](const std::string& text) {
            const bool digits =
                !text.empty() && text.size() <= 19 && text.find_first_not_of("0123456789") == std::string::npos;
            if (digits && std::stoull(text) >= low && std::stoull(text) <= 2147483647ull)
                return std::string();
            return "needs a number from " + std::to_string(low) + " to 2147483647";
        };
        app.add_option_function<std::string>(name, store)->type_name("N")->check(check);
    };
    count("--seed", settings.seed, 0);
    count("--steps", settings.steps, 0);
    count("--measure-every", settings.measureEvery, 1);
    count("--continue-at", settings.continueAt, 0);
    count("--threads", settings.threads, 0);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return error.what();
    }
    if (settings.continueAt > settings.steps)
        return "--continue-at " + std::to_string(settings.continueAt) + " is past --steps " +
               std::to_string(settings.steps);
    return {};
}
}  // namespace

int main(int argc, char** argv)
{
    Settings settings;
    const std::string problem = Parse(argc, argv, settings);
    if (!problem.empty()) {
        std::fprintf(stderr, "korvel-soak: %s\nusage: korvel-soak [--seed N] [--steps N] [--measure-every N] [--continue-at N] [--threads N]\n",
                     problem.c_str());
        return 2;
    }
    SetComputeThreads(settings.threads > 0 ? settings.threads : DefaultComputeThreads());
    const auto start = std::chrono::steady_clock::now();
    korvel::Run run;
    run.StartFromSeed(settings.seed);
    run.MeasureMap();
    std::vector<unsigned char> halfWay;
    std::vector<unsigned char> uninterrupted;
    std::string firstFault;
    std::printf("seed %u, %d steps\n", settings.seed, settings.steps);

    // After `step` iterations: the snapshots and the checks that fall there.
    const auto visit = [&](int step) {
        const bool last = step == settings.steps;
        if (step == settings.continueAt)
            halfWay = run.SnapshotBytes();
        if (last)  // before the measurement, which leaves its last test spot on the retina
            uninterrupted = run.SnapshotBytes();
        if (step % settings.measureEvery == 0 || last) {
            const std::string fault = FirstNonFinite(run.Weights());
            if (!fault.empty() && firstFault.empty()) {
                firstFault = fault + " at step " + std::to_string(step);
                std::printf("first non-finite value: %s\n", firstFault.c_str());
            }
            const MapMetrics m = run.Metrics(run.MeasureMap());
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("step %6d  %7.0f s  largest |w| %-12g smoothness %6.2f deg  pinwheels %4d  unresponsive %4d\n",
                        step, seconds, LargestWeightMagnitude(run.Weights()), m.smoothnessDeg, m.pinwheels,
                        m.unresponsive);
            std::fflush(stdout);
        }
    };
    visit(0);
    run.Train(settings.steps, {}, visit);
    const std::uint32_t endState = run.GeneratorState();

    Snapshot snapshot;
    std::string error;
    if (!DecodeSnapshot(halfWay.data(), halfWay.size(), snapshot, error)) {
        std::printf("the half-way snapshot does not read back: %s\n", error.c_str());
        return 1;
    }
    run.Restore(snapshot);
    run.Train(settings.steps - settings.continueAt);
    const bool same = run.SnapshotBytes() == uninterrupted && run.GeneratorState() == endState;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("continued from step %d: %s (%.0f s in all)\n", settings.continueAt,
                same ? "same state as the uninterrupted run" : "DIFFERS from the uninterrupted run", seconds);
    std::printf("non-finite values: %s\n", firstFault.empty() ? "none" : firstFault.c_str());
    return same ? 0 : 1;
}
