// korvel-bench: the reference kernels against the fast ones, on one thread and on all
// cores (construction, training, the orientation map, ocular dominance), and the
// measurements that have no reference kernel (the grating map, its analysis, the
// receptive-field shapes) on one thread. After the benchmarks it prints a
// table of speed-ups over the reference and, for a training iteration, over the plain
// literal baseline (LiteralBaseline.cpp).
//
// Training runs its fast kernels on the packed working set (PackedWeights.h), as
// korvel::Run does: "fast" settling, learning and iterations are those, packed once before
// the timing; "fast on the stores" are the same kernels reading the window stores, and
// PackWeights, UnpackWeights and IterationUnpackingEach price the ways of keeping the
// window stores current.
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
#include <utility>
#include <vector>

#include "model/GratingMap.h"
#include "model/Korvelmodel.h"
#include "model/MapAnalysis.h"
#include "model/NetworkMemory.h"
#include "model/OcularDominance.h"
#include "model/OrientationMap.h"
#include "model/Parallel.h"
#include "model/ReceptiveFieldShape.h"
#include "FastKernels.h"
#include "LiteralBaseline.h"
#include "PackedWeights.h"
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
            work_ = std::make_unique<KORVEL>(state);
        else
            *work_ = state;  // the same sizes: no memory is asked for
        SetRandomState(random);
    }
    std::unique_ptr<KORVEL> fresh_, trained_, work_;
    std::uint32_t freshRandom_ = 0, trainedRandom_ = 0;
};

// Reference kernels; fast kernels (on the packed set where training uses it); the plain
// literal baseline; the fast kernels on the window stores.
enum Kernels { Reference, Fast, Literal, FastOnStores };

// state.range(0): the kernels; state.range(1): threads for the fast ones.
Kernels Variant(const benchmark::State& state, int& threads)
{
    threads = static_cast<int>(state.range(1));
    SetComputeThreads(threads);
    return static_cast<Kernels>(state.range(0));
}

// The packed set of the benchmarks, packed from the working network before a timing.
PackedWeights& PackedOf(const KORVEL& net)
{
    static PackedWeights packed;
    packed.Pack(net);
    return packed;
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
    PackedWeights& packed = PackedOf(net);
    for (auto _ : state) {
        net.PresentRandomInput();
        if (kernels == Reference)
            ReferenceIterate(net);
        else if (kernels == Literal)
            LiteralIterate(net);
        else if (kernels == FastOnStores)
            net.Iterate();
        else
            packed.Iterate(net);
    }
}
void IterationFresh(benchmark::State& state) { Iteration(state, false); }
void IterationTrained(benchmark::State& state) { Iteration(state, true); }

// A training iteration of the same network K times denser (--scale K; state.range(0) = K),
// fast kernels on the packed set, after WarmSteps iterations from seed 1; the counter
// `per_weight` is the time of an iteration divided by the network's window weights, which
// grow as K⁴.
void IterationAtScale(benchmark::State& state)
{
    constexpr int WarmSteps = 20;
    const int scale = static_cast<int>(state.range(0));
    SetComputeThreads(static_cast<int>(state.range(1)));
    const Parameters parameters = ScaledParameters(DefaultParameters, scale);
    RandomSeed(Seed);
    KORVEL net(parameters);
    PackedWeights packed;
    for (int step = 0; step < WarmSteps; ++step) {
        net.PresentRandomInput();
        packed.Iterate(net);
    }
    for (auto _ : state) {
        net.PresentRandomInput();
        packed.Iterate(net);
    }
    state.counters["per_weight"] =
        benchmark::Counter(static_cast<double>(WindowWeightCount(parameters)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A training iteration at a size that is no scale of the default one: state.range(0) on
// state.range(1) (the default radii, MapMargin a quarter of the cortex), with the kernels
// state.range(2) (Fast or Literal) and state.range(3) threads, after WarmSteps iterations
// from seed 1; `per_weight` as above.
void IterationAtSize(benchmark::State& state)
{
    constexpr int WarmSteps = 20;
    Parameters parameters = DefaultParameters;
    parameters.CortexSize = static_cast<int>(state.range(0));
    parameters.RetinaSize = static_cast<int>(state.range(1));
    parameters.MapMargin = parameters.CortexSize / 4;
    const bool literal = state.range(2) == Literal;
    SetComputeThreads(static_cast<int>(state.range(3)));
    RandomSeed(Seed);
    KORVEL net(parameters);
    PackedWeights packed;
    auto iterate = [&] {
        net.PresentRandomInput();
        if (literal)
            LiteralIterate(net);
        else
            packed.Iterate(net);
    };
    for (int step = 0; step < WarmSteps; ++step)
        iterate();
    for (auto _ : state)
        iterate();
    state.counters["per_weight"] =
        benchmark::Counter(static_cast<double>(WindowWeightCount(parameters)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Sizes whose cortex is not three times the retina, and not whole groups of twelve.
void OtherSizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"cortex", "retina", "kernels", "threads"});
    for (const auto& [cortex, retina] : {std::pair{100, 30}, std::pair{66, 50}}) {
        b->Args({cortex, retina, Literal, 1});
        b->Args({cortex, retina, Fast, 1});
        b->Args({cortex, retina, Fast, 2});
    }
    b->UseRealTime()->MinTime(1.0);
}

// A training iteration on the packed set that brings the window stores up to date after
// every iteration (instead of on demand).
void IterationUnpackingEach(benchmark::State& state)
{
    int threads;
    Variant(state, threads);
    KORVEL& net = States::Get().Work(true);
    PackedWeights& packed = PackedOf(net);
    for (auto _ : state) {
        net.PresentRandomInput();
        packed.Iterate(net);
        packed.MakeStoresCurrent(net);
    }
}

// Packing the trained network's weights, and unpacking them (one thread).
void PackWeights(benchmark::State& state)
{
    const KORVEL& net = States::Get().Work(true);
    PackedWeights packed;
    for (auto _ : state)
        packed.Pack(net);
}

void UnpackWeights(benchmark::State& state)
{
    KORVEL& net = States::Get().Work(true);
    PackedWeights& packed = PackedOf(net);
    for (auto _ : state)
        packed.Unpack(net);
}

void SettleAlone(benchmark::State& state)
{
    int threads;
    const Kernels kernels = Variant(state, threads);
    KORVEL& net = States::Get().Work(true);
    net.PresentRandomInput();
    const PackedWeights& packed = PackedOf(net);
    for (auto _ : state) {
        if (kernels == Reference)
            ReferenceSettle(net, 4);
        else if (kernels == FastOnStores)
            net.Settle(4);
        else
            PackedSettle(net, packed, 4);
    }
}

void LearnAlone(benchmark::State& state)
{
    int threads;
    const Kernels kernels = Variant(state, threads);
    KORVEL& net = States::Get().Work(true);
    net.PresentRandomInput();
    net.Settle(4);
    PackedWeights& packed = PackedOf(net);
    for (auto _ : state) {
        if (kernels == Reference)
            ReferenceLearn(net);
        else if (kernels == FastOnStores)
            net.Learn();
        else
            PackedLearn(net, packed);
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

// Ocular dominance of the trained network's map units.
void OcularDominance(benchmark::State& state)
{
    int threads;
    const Kernels kernels = Variant(state, threads);
    const KORVEL& net = States::Get().Trained();
    for (auto _ : state) {
        const std::vector<double> values = kernels == Reference ? ReferenceOcularDominance(net, MapMargin)
                                                                : MeasureOcularDominance(net, MapMargin);
        benchmark::DoNotOptimize(values.data());
    }
}

// The grating map of the trained network's interior on one thread, after one untimed
// call that makes the phase table; then its analysis and the receptive-field shapes of the
// same units.
void GratingMapMeasurement(benchmark::State& state)
{
    SetComputeThreads(1);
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

// Five repetitions, reported by their median and their minimum (the machine may be busy
// with other work, which only ever adds time).
void Timing(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond);
    b->UseRealTime();
    b->Repetitions(5);
    b->ReportAggregatesOnly(true);
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

void FastArgs(benchmark::internal::Benchmark* b)
{
    b->Args({Fast, 1});
    if (AllCores() > 1)
        b->Args({Fast, AllCores()});
}

// Fast on one thread and on all cores.
void FastOnly(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"kernels", "threads"});
    FastArgs(b);
    Timing(b);
}

// Reference on one thread, fast on one thread and on all cores.
void Variants(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"kernels", "threads"});
    b->Args({Reference, 1});
    FastArgs(b);
    Timing(b);
}

// The same and the fast kernels on the window stores.
void WithStores(benchmark::internal::Benchmark* b)
{
    Variants(b);
    b->Args({FastOnStores, 1});
    if (AllCores() > 1)
        b->Args({FastOnStores, AllCores()});
}

// The same and the literal baseline.
void WithLiteral(benchmark::internal::Benchmark* b)
{
    WithStores(b);
    b->Args({Literal, 1});
}

BENCHMARK(Construction)->Apply(Variants)->Iterations(2);
BENCHMARK(IterationAtScale)->ArgNames({"scale", "threads"})->ArgsProduct({{1, 2, 3}, {1, 2}})->UseRealTime()->MinTime(1.0);
BENCHMARK(IterationAtSize)->Apply(OtherSizes);
BENCHMARK(IterationFresh)->Apply(WithLiteral);
BENCHMARK(IterationTrained)->Apply(WithLiteral);
BENCHMARK(SettleAlone)->Apply(WithStores);
BENCHMARK(LearnAlone)->Apply(WithStores);
BENCHMARK(MapMeasurement)->Apply(Variants);
BENCHMARK(OcularDominance)->Apply(Variants);
BENCHMARK(IterationUnpackingEach)->Apply(FastOnly);

// Measurements with no reference kernel: one thread, five repetitions, median and minimum.
void OneThread(benchmark::internal::Benchmark* b) { Timing(b); }
BENCHMARK(GratingMapMeasurement)->Apply(OneThread);
BENCHMARK(GratingAnalysis)->Apply(OneThread);
BENCHMARK(ReceptiveFieldShapes)->Apply(OneThread);
BENCHMARK(PackWeights)->Apply(OneThread);
BENCHMARK(UnpackWeights)->Apply(OneThread);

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
        auto key = [&](Kernels kernels, const std::string& threads) {
            return "kernels:" + std::to_string(kernels) + "/threads:" + threads;
        };
        auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        std::printf("\nSpeed-up over the reference kernels (minimum of the repetitions; higher is faster)\n");
        std::printf("%-17s %13s %13s %13s %11s %11s %11s\n", "operation", "reference ms", "fast 1t ms",
                    ("fast " + all + "t ms").c_str(), "1t (real)", "1t (cpu)", (all + "t (real)").c_str());
        for (const std::string& name : order_) {
            const auto& t = times_[name];
            if (!t.count(key(Reference, "1")))
                continue;  // nothing to compare with
            auto at = [&](const std::string& k) { return t.count(k) ? t.at(k) : Times{}; };
            const Times ref = at(key(Reference, "1")), one = at(key(Fast, "1")), many = at(key(Fast, all));
            std::printf("%-17s %13.3f %13.3f %13.3f %10.1fx %10.1fx %10.1fx\n", name.c_str(), ref.real, one.real,
                        many.real, ratio(ref.real, one.real), ratio(ref.cpu, one.cpu), ratio(ref.real, many.real));
            if (t.count(key(FastOnStores, "1"))) {
                const Times stores1 = at(key(FastOnStores, "1")), storesAll = at(key(FastOnStores, all));
                std::printf("%-17s %13s %13.3f %13.3f %10.1fx %10.1fx %10.1fx\n", "  on the stores", "",
                            stores1.real, storesAll.real, ratio(ref.real, stores1.real), ratio(ref.cpu, stores1.cpu),
                            ratio(ref.real, storesAll.real));
            }
            if (t.count(key(Literal, "1"))) {
                const Times literal = at(key(Literal, "1"));
                std::printf("%-17s %13.3f %13s %13s %10.1fx %10.1fx %10.1fx   (literal baseline; fast over it)\n",
                            "  literal", literal.real, "", "", ratio(literal.real, one.real),
                            ratio(literal.cpu, one.cpu), ratio(literal.real, many.real));
            }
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
        // The literal baseline computes the model: one iteration of it gives the reference
        // kernels' bytes.
        const auto literal = std::make_unique<KORVEL>(States::Get().Fresh());
        const auto reference = std::make_unique<KORVEL>(States::Get().Fresh());
        const std::uint32_t random = RandomState();
        literal->PresentRandomInput();
        LiteralIterate(*literal);
        SetRandomState(random);
        reference->PresentRandomInput();
        ReferenceIterate(*reference);
        if (std::memcmp(literal->Activity.Data(), reference->Activity.Data(), literal->Activity.Bytes()) != 0 ||
            std::memcmp(literal->AffLeft.Data(), reference->AffLeft.Data(), literal->AffLeft.Count() * sizeof(float)) != 0 ||
            std::memcmp(literal->Lateral.Data(), reference->Lateral.Data(), literal->Lateral.Count() * sizeof(float)) != 0)
            std::fprintf(stderr, "korvel-bench: the literal baseline differs from the reference kernels\n");
    }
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
