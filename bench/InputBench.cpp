// korvel-input-bench: what painting each kind of input costs beside a training iteration
// on the same input (a run's Train, which paints, settles and learns), on one thread and
// on all cores. Pictures are six grey pictures of 512 × 512 pixels made at start-up.
//
//   korvel-input-bench [Google Benchmark options]
//
// PresentInput/kind:K is the painting alone, Iteration/kind:K/threads:T a whole iteration.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "model/Parallel.h"
#include "model/Run.h"

using namespace korvel;

namespace {

// A folder of smooth grey pictures, removed at exit.
class Pictures {
public:
    Pictures() : path_(std::filesystem::temp_directory_path() / ("korvel-input-bench-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(path_);
        for (int k = 0; k < 6; ++k) {
            FILE* out = std::fopen((path_ / ("picture" + std::to_string(k) + ".pgm")).c_str(), "wb");
            std::fprintf(out, "P5\n512 512\n255\n");
            for (int r = 0; r < 512; ++r)
                for (int c = 0; c < 512; ++c) {
                    const double v = 0.5 + 0.25 * std::sin(0.05 * (k + 1) * r + 0.3 * k) * std::cos(0.07 * c - k) +
                                     0.2 * std::sin(0.011 * (r + c) * (k + 2));
                    std::fputc(static_cast<int>(std::clamp(v, 0.0, 1.0) * 255), out);
                }
            std::fclose(out);
        }
    }
    ~Pictures() { std::filesystem::remove_all(path_); }
    std::string Path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

const Pictures& ThePictures()
{
    static const Pictures pictures;
    return pictures;
}

// The inputs benchmarked, by index.
Parameters InputOfKind(int kind)
{
    Parameters p;
    switch (kind) {
    case 0:  // one spot, the default
        break;
    case 1:
        p.input.SpotCount = 2;
        break;
    case 2:
        p.input.Input = InputKind::Noise;
        break;
    case 3:  // the spot through the filter, ON and OFF channels
        p.input.InputFilter = InputFilterKind::DifferenceOfGaussians;
        p.RightEye = RightEyeInput::Off;
        break;
    default:  // pictures through the filter, ON and OFF channels
        p.input.Input = InputKind::Images;
        p.input.InputImages = ThePictures().Path();
        p.input.InputFilter = InputFilterKind::DifferenceOfGaussians;
        p.RightEye = RightEyeInput::Off;
        break;
    }
    return p;
}

void PresentInput(benchmark::State& state)
{
    Run run;
    run.StartFromSeed(1, InputOfKind(static_cast<int>(state.range(0))));
    for (auto _ : state)
        run.PresentRandomInput();
}

void Iteration(benchmark::State& state)
{
    SetComputeThreads(static_cast<int>(state.range(1)));
    Run run;
    run.StartFromSeed(1, InputOfKind(static_cast<int>(state.range(0))));
    run.Train(20);  // past the packing of the first iteration
    for (auto _ : state)
        run.Train(1);
}

void Kinds(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMicrosecond)->UseRealTime();
    b->ArgNames({"kind", "threads"});
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int kind = 0; kind <= 4; ++kind) {
        b->Args({kind, 1});
        if (cores > 1)
            b->Args({kind, cores});
    }
}

void KindsAlone(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMicrosecond)->UseRealTime();
    b->ArgNames({"kind"});
    for (int kind = 0; kind <= 4; ++kind)
        b->Args({kind});
}

BENCHMARK(PresentInput)->Apply(KindsAlone);
BENCHMARK(Iteration)->Apply(Kinds);

}  // namespace

BENCHMARK_MAIN();
