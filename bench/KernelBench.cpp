// korvel-bench: the reference kernels against the fast ones, on one thread and on all
// cores, and the measurements that have no reference kernel (the grating map, its
// analysis, the receptive-field shapes) on one thread. After the benchmarks it prints a
// table of speed-ups over the reference.
//
//   korvel-bench [Google Benchmark options, e.g. --benchmark_filter=Settle]
//
// Every operation is measured on the same starting state for every variant: a network
// constructed from seed 1 ("fresh") or that network trained 200 iterations ("trained";
// trained once at start-up with the fast kernels, which give the reference's bytes).
// Before each variant's run the working network is reset to that state, so that
// reference and fast kernels do the same work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/GratingMap.h"
#include "model/Korvelmodel.h"
#include "model/MapAnalysis.h"
#include "model/OrientationMap.h"
#include "model/Parallel.h"
#include "model/ReceptiveFieldShape.h"
#include "ReferenceKernels.h"

using namespace korvel;

namespace {

constexpr std::uint32_t Seed = 1;
constexpr int TrainedSteps = 200;
constexpr int MapMargin = korvel::DefaultMapMargin;

int AllCores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// The starting states, made on first use, and the network the benchmarks work on.
class States {
public:
    static States& Get()
    {
        static States states;
        return states;
    }
    const KORVEL& Fresh()
    {
        if (!fresh_) {
            RandomSeed(Seed);
            fresh_ = std::make_unique<KORVEL>();
            freshRandom_ = RandomState();
        }
        return *fresh_;
    }
    const KORVEL& Trained()
    {
        if (!trained_) {
            Reset(Fresh(), freshRandom_);
            SetComputeThreads(AllCores());
            for (int step = 0; step < TrainedSteps; ++step) {
                work_->PresentRandomInput();
                work_->Iterate();
            }
            trained_ = std::make_unique<KORVEL>(*work_);  // copies the arrays
            trainedRandom_ = RandomState();
        }
        return *trained_;
    }
    // The working network, set to `state`, with the generator where it stood then.
    KORVEL& Work(bool trained)
    {
        const KORVEL& state = trained ? Trained() : Fresh();
        Reset(state, trained ? trainedRandom_ : freshRandom_);
        return *work_;
    }

private:
    void Reset(const KORVEL& state, std::uint32_t random)
    {
        if (!work_)
            work_.reset(static_cast<KORVEL*>(KORVEL::operator new(sizeof(KORVEL))));
        std::memcpy(static_cast<void*>(work_.get()), &state, sizeof(KORVEL));
        SetRandomState(random);
    }
    struct Free {
        void operator()(KORVEL* net) const { KORVEL::operator delete(net); }
    };
    std::unique_ptr<KORVEL> fresh_, trained_;
    std::unique_ptr<KORVEL, Free> work_;
    std::uint32_t freshRandom_ = 0, trainedRandom_ = 0;
};

enum Kernels { Reference, Fast };

// state.range(0): Reference or Fast; state.range(1): threads for Fast.
Kernels Variant(const benchmark::State& state, int& threads)
{
    threads = static_cast<int>(state.range(1));
    SetComputeThreads(threads);
    return state.range(0) == Reference ? Reference : Fast;
}

void Construction(benchmark::State& state)
{
    int threads;
    const Kernels kernels = Variant(state, threads);
    for (auto _ : state) {
        RandomSeed(Seed);
        std::unique_ptr<KORVEL> net = kernels == Reference ? NewReferenceNetwork() : std::make_unique<KORVEL>();
        benchmark::DoNotOptimize(net->AffLeft[0][0][0][0]);
        state.PauseTiming();
        net.reset();
        state.ResumeTiming();
    }
}

void Iteration(benchmark::State& state, bool trained)
{
    int threads;
    const Kernels kernels = Variant(state, threads);
    KORVEL& net = States::Get().Work(trained);
    for (auto _ : state) {
        net.PresentRandomInput();
        if (kernels == Reference)
            ReferenceIterate(net);
        else
            net.Iterate();
    }
}
void IterationFresh(benchmark::State& state) { Iteration(state, false); }
void IterationTrained(benchmark::State& state) { Iteration(state, true); }

void SettleAlone(benchmark::State& state)
{
    int threads;
    const Kernels kernels = Variant(state, threads);
    KORVEL& net = States::Get().Work(true);
    net.PresentRandomInput();
    for (auto _ : state) {
        if (kernels == Reference)
            ReferenceSettle(net, 4);
        else
            net.Settle(4);
    }
}

void LearnAlone(benchmark::State& state)
{
    int threads;
    const Kernels kernels = Variant(state, threads);
    KORVEL& net = States::Get().Work(true);
    net.PresentRandomInput();
    net.Settle(4);
    for (auto _ : state) {
        if (kernels == Reference)
            ReferenceLearn(net);
        else
            net.Learn();
    }
}

void MapMeasurement(benchmark::State& state)
{
    int threads;
    const Kernels kernels = Variant(state, threads);
    KORVEL& net = States::Get().Work(true);
    for (auto _ : state) {
        const std::vector<float> angles = kernels == Reference ? ReferenceMeasureOrientationMap(net, MapMargin, nullptr)
                                                               : MeasureOrientationMap(net, MapMargin, nullptr);
        benchmark::DoNotOptimize(angles.data());
    }
}

// The grating map of the trained network's interior (one thread by construction), after
// one untimed call that makes the phase table; then its analysis and the receptive-field
// shapes of the same units.
void GratingMapMeasurement(benchmark::State& state)
{
    const KORVEL& net = States::Get().Trained();
    benchmark::DoNotOptimize(MeasureGratingMap(net, MapMargin).units.data());
    for (auto _ : state) {
        const GratingMap map = MeasureGratingMap(net, MapMargin);
        benchmark::DoNotOptimize(map.units.data());
    }
}

void GratingAnalysis(benchmark::State& state)
{
    const GratingMap map = MeasureGratingMap(States::Get().Trained(), MapMargin);
    for (auto _ : state) {
        const GratingMapAnalysis analysis = AnalyseGratingMap(map);
        benchmark::DoNotOptimize(analysis.hypercolumnSize);
    }
}

void ReceptiveFieldShapes(benchmark::State& state)
{
    const KORVEL& net = States::Get().Trained();
    for (auto _ : state) {
        const std::vector<ReceptiveFieldShape> shapes = MeasureReceptiveFieldShapes(net, MapMargin);
        benchmark::DoNotOptimize(shapes.data());
    }
}

// Reference on one thread, fast on one thread and on all cores; five repetitions each,
// reported by their median and their minimum (the machine may be busy with other work,
// which only ever adds time).
void Variants(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"fast", "threads"});
    b->Args({Reference, 1});
    b->Args({Fast, 1});
    if (AllCores() > 1)
        b->Args({Fast, AllCores()});
    b->Unit(benchmark::kMillisecond);
    b->UseRealTime();
    b->Repetitions(5);
    b->ReportAggregatesOnly(true);
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(Construction)->Apply(Variants)->Iterations(2);
BENCHMARK(IterationFresh)->Apply(Variants);
BENCHMARK(IterationTrained)->Apply(Variants);
BENCHMARK(SettleAlone)->Apply(Variants);
BENCHMARK(LearnAlone)->Apply(Variants);
BENCHMARK(MapMeasurement)->Apply(Variants);

// Measurements with no reference kernel: one thread, five repetitions, median and minimum.
void OneThread(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond);
    b->UseRealTime();
    b->Repetitions(5);
    b->ReportAggregatesOnly(true);
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}
BENCHMARK(GratingMapMeasurement)->Apply(OneThread);
BENCHMARK(GratingAnalysis)->Apply(OneThread);
BENCHMARK(ReceptiveFieldShapes)->Apply(OneThread);

// The console report, and afterwards each variant's time as a speed-up over the
// reference: from the minimum real time of the repetitions, and for one thread also from
// the minimum CPU time.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate ? run.aggregate_name != "min" : run.repetitions > 1)
                continue;
            const std::string name = run.run_name.function_name;
            times_[name][run.run_name.args] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            if (std::find(order_.begin(), order_.end(), name) == order_.end())
                order_.push_back(name);
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const std::string all = std::to_string(AllCores());
        const std::string reference = "fast:0/threads:1", fast1 = "fast:1/threads:1", fastAll = "fast:1/threads:" + all;
        std::printf("\nSpeed-up over the reference kernels (minimum of the repetitions; higher is faster)\n");
        std::printf("%-17s %13s %13s %13s %11s %11s %11s\n", "operation", "reference ms", "fast 1t ms",
                    ("fast " + all + "t ms").c_str(), "1t (real)", "1t (cpu)", (all + "t (real)").c_str());
        for (const std::string& name : order_) {
            const auto& t = times_[name];
            if (!t.count(reference))
                continue;  // nothing to compare with
            auto at = [&](const std::string& key) { return t.count(key) ? t.at(key) : Times{}; };
            const Times ref = at(reference), one = at(fast1), many = at(fastAll);
            auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
            std::printf("%-17s %13.3f %13.3f %13.3f %10.1fx %10.1fx %10.1fx\n", name.c_str(), ref.real, one.real,
                        many.real, ratio(ref.real, one.real), ratio(ref.cpu, one.cpu), ratio(ref.real, many.real));
        }
    }

private:
    struct Times {
        double real = 0;
        double cpu = 0;
    };
    std::map<std::string, std::map<std::string, Times>> times_;
    std::vector<std::string> order_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        // Once before any timing: the pool's threads and the kernels' scratch memory are
        // made on first use.
        KORVEL& net = States::Get().Work(false);
        SetComputeThreads(AllCores());
        net.Settle(net.SettlePasses);
        SetComputeThreads(1);
        net.Settle(net.SettlePasses);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
