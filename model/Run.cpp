#include "model/Run.h"

#include <algorithm>
#include <stdexcept>
#include <cassert>
#include <climits>
#include <mutex>

#include "model/MapBalance.h"
#include "model/NetworkMemory.h"
#include "model/RecordBuffer.h"
#include "model/kernels/PackedWeights.h"

namespace korvel {

namespace {
// One run's turn at a time; recursive, since the drawing operations call one another
// (Train presents inputs, StartFromSeed starts a network) and may do so from a pump.
std::recursive_mutex generatorTurns;
// The run whose state the generator holds; null before any run drew and after it went.
const Run* generatorHolder = nullptr;
}  // namespace

class Run::GeneratorTurn {
public:
    explicit GeneratorTurn(const Run& run) : turn_(generatorTurns)
    {
        if (generatorHolder == &run)
            return;  // the current state is the run's, as anyone may have set it since
        if (generatorHolder)
            generatorHolder->generator_ = RandomState();
        if (run.heldGenerator_)
            SetRandomState(run.generator_);
        run.heldGenerator_ = true;
        generatorHolder = &run;
    }

private:
    std::lock_guard<std::recursive_mutex> turn_;
};

// The open weight views' side of a computation (Run.h): the arrays are taken as written
// before it and brought up to date after it while a view is open.
class Run::ViewedComputation {
public:
    explicit ViewedComputation(Run& run) : run_(run)
    {
        if (run_.weightViews_ > 0 || run_.weightViewsSince_)
            run_.WeightStoresWritten();
        run_.weightViewsSince_ = run_.weightViews_ > 0;
    }
    ~ViewedComputation()
    {
        if (run_.weightViews_ > 0)
            run_.MakeWeightStoresCurrent();
    }
    ViewedComputation(const ViewedComputation&) = delete;
    ViewedComputation& operator=(const ViewedComputation&) = delete;

private:
    Run& run_;
};

std::unique_ptr<KORVEL> ConstructNetwork(const Parameters& parameters) { return std::make_unique<KORVEL>(parameters); }

Run::Run() = default;

Run::~Run()
{
    Discard();
    // The generator keeps its state for whichever run draws next.
    const std::lock_guard turn(generatorTurns);
    if (generatorHolder == this)
        generatorHolder = nullptr;
}

std::uint32_t Run::GeneratorState() const
{
    const std::lock_guard turn(generatorTurns);
    return generatorHolder == this || !heldGenerator_ ? RandomState() : generator_;
}

void Run::Discard()
{
    assert(weightViews_ == 0 && "a network with open views cannot be discarded");
    CloseLog();
    WeightStoresWritten();
    weightViewsSince_ = false;
    rightEyeSeen_ = false;
    net_.reset();
    firstMap_.clear();
    lastMeasuredStep_ = -1;
}

namespace {
// A network the machine has no memory for is refused before the current one goes.
void RefuseWithoutRoom(const Parameters& parameters, WeightCopies copies)
{
    if (std::string fault = MemoryFault(parameters, copies); !fault.empty())
        throw NotEnoughMemory(std::move(fault));
}
}  // namespace

void Run::StartNew(const Parameters& parameters, NetworkFactory make)
{
    RefuseWithoutRoom(parameters, holdBothCopies_ ? WeightCopies::Both : WeightCopies::OneAtATime);
    const GeneratorTurn turn(*this);
    Discard();
    net_ = make(parameters);
    mapMargin_ = parameters.MapMargin;
}

void Run::StartFromSeed(std::uint32_t seed, const Parameters& parameters, NetworkFactory make)
{
    RefuseWithoutRoom(parameters, holdBothCopies_ ? WeightCopies::Both : WeightCopies::OneAtATime);
    const GeneratorTurn turn(*this);
    Discard();
    RandomSeed(seed);
    StartNew(parameters, make);
}

void Run::StartFromSnapshot(const Snapshot& snapshot, NetworkFactory make)
{
    StartNew(SnapshotParameters(snapshot), make);
    Restore(snapshot);
}

Parameters Run::CurrentParameters() const
{
    Parameters p = ParametersOf(*net_);
    p.MapMargin = mapMargin_;
    return p;
}

bool Run::ChangeParameters(const Parameters& parameters, std::string& error)
{
    const Parameters current = CurrentParameters();
    error = CheckParameters(parameters);
    if (const std::string name = ChangedSheet(current, parameters); error.empty() && !name.empty())
        error = name + " = " + ParameterText(parameters, name) + ": the sheets and the map margin cannot change " +
                "for a network that exists (its first map has them); it stays " + ParameterText(current, name);
    if (const std::string name = ChangedRadius(current, parameters); error.empty() && !name.empty())
        error = name + " = " + ParameterText(parameters, name) + ": a radius cannot change for a network " +
                "that exists (its weight windows are drawn); it stays " + ParameterText(current, name);
    if (!error.empty())
        return false;
    SetParametersKeepingWindows(*net_, parameters);
    return true;
}

void Run::Restore(const Snapshot& snapshot)
{
    const GeneratorTurn turn(*this);
    EditWeights([&](KORVEL& net) { firstMap_ = RestoreSnapshot(snapshot, net); });
    mapMargin_ = SnapshotParameters(snapshot).MapMargin;
    rightEyeSeen_ = net_->StepCount > 0 && net_->RightEye != RightEyeInput::Dark && net_->RightEye != RightEyeInput::Off;
    lastMeasuredStep_ = -1;
}

bool Run::OpenLog(const std::string& path, std::string& error)
{
    const bool opened = log_.Open(path, error);
    if (net_)
        net_->LogStream = log_.Stream();
    return opened;
}

std::string Run::CloseLog()
{
    if (net_)
        net_->LogStream = nullptr;
    return log_.Close();
}

bool Run::CanIterate() const { return net_->StepCount < INT_MAX; }

void Run::PresentRandomInput()
{
    const GeneratorTurn turn(*this);
    net_->PresentRandomInput();
}

const KORVEL& Run::Weights() const
{
    assert(net_ && "Weights() needs a network");
    MakeWeightStoresCurrent();
    return *net_;
}

KORVEL& Run::OpenWeightView()
{
    assert(net_ && "a view needs a network");
    MakeWeightStoresCurrent();
    ++weightViews_;
    weightViewsSince_ = true;
    return *net_;
}

void Run::CloseWeightView()
{
    assert(weightViews_ > 0 && "CloseWeightView without OpenWeightView");
    --weightViews_;
}

void Run::NoteRightRetina()
{
    // The OFF channel is no eye: with RightEye off the right retina shows the left eye's source.
    if (rightEyeSeen_ || net_->RightEye == RightEyeInput::Off)
        return;
    const Sheet& right = net_->RetinaRight;
    rightEyeSeen_ = std::any_of(right.Data(), right.Data() + right.Cells(), [](float value) { return value != 0.0f; });
}

void Run::MakeWeightStoresCurrent() const
{
    if (packed_ && net_)
        packed_->MakeStoresCurrent(*net_);
}

void Run::WeightStoresWritten()
{
    if (packed_)
        packed_->StoresWritten();
}

void Run::Iterate()
{
    const ViewedComputation viewed(*this);
    IterateWithinComputation();
}

void Run::IterateWithinComputation()
{
    NoteRightRetina();
    if (!packed_)
        packed_ = std::make_unique<PackedWeights>();
    // Open views read the stores after every computation: moving the weights out of them
    // and back each time would cost far more than holding both copies meanwhile.
    packed_->HoldBothCopies(holdBothCopies_ || weightViews_ > 0);
    packed_->Iterate(*net_);
}

void Run::PresentInput(int row, int col, float angle) { net_->PaintInput(row, col, angle); }

// The single steps run on the weight arrays: they are brought up to date first, and
// learning leaves the packed copy stale.
void Run::Settle()
{
    const ViewedComputation viewed(*this);
    MakeWeightStoresCurrent();
    net_->Settle(net_->SettlePasses);
}

void Run::Learn()
{
    const ViewedComputation viewed(*this);
    NoteRightRetina();
    MakeWeightStoresCurrent();
    net_->Learn();
    WeightStoresWritten();
}

int Run::Train(int steps, const TrainingHooks& hooks)
{
    const GeneratorTurn turn(*this);
    const ViewedComputation viewed(*this);
    int done = 0;
    while (done < steps && CanIterate() && !(hooks.stop && hooks.stop())) {
        if (hooks.presenting)
            hooks.presenting();
        PresentRandomInput();
        if (hooks.presented)
            hooks.presented();
        IterateWithinComputation();
        ++done;
        if (hooks.iterated) {
            // The hook may read and write open views (and open new ones): they are current
            // before it and taken as written after it.
            if (weightViews_ > 0)
                MakeWeightStoresCurrent();
            hooks.iterated(done);
            if (weightViews_ > 0 || weightViewsSince_)
                WeightStoresWritten();
            weightViewsSince_ = weightViews_ > 0;
        }
    }
    return done;
}

std::vector<float> Run::MeasureMap(const UnitMeasured& measured)
{
    const ViewedComputation viewed(*this);
    MakeWeightStoresCurrent();
    // Assembled in memory, so that an abandoned measurement leaves no partial block.
    RecordBuffer block(log_.Stream());
    std::vector<float> angles = MeasureOrientationMap(*net_, mapMargin_, block.Stream(), measured);
    block.AppendToLog();
    lastMeasuredStep_ = net_->StepCount;
    if (firstMap_.empty())
        firstMap_ = angles;
    return angles;
}

MapMetrics Run::Metrics(const std::vector<float>& angles)
{
    MakeWeightStoresCurrent();
    std::vector<int> indices;
    indices.reserve(angles.size());
    for (float angle : angles)
        indices.push_back(TestAngleIndex(angle));
    return ComputeMapMetrics(indices, net_->CortexSize - 2 * mapMargin_, CountUnresponsive(*net_, mapMargin_, angles),
                             net_->StepCount);
}

MapScale Run::SpotMapScale(const std::vector<float>& angles, const MapMetrics& metrics)
{
    MakeWeightStoresCurrent();
    return korvel::SpotMapScale(angles, ResponsiveUnits(*net_, mapMargin_, angles), net_->CortexSize - 2 * mapMargin_,
                                metrics.pinwheels);
}

GratingMeasurement Run::MeasureGrating() const
{
    MakeWeightStoresCurrent();
    GratingMeasurement measurement;
    measurement.step = net_->StepCount;
    measurement.map = MeasureGratingMap(*net_, mapMargin_);
    measurement.analysis = AnalyseGratingMap(measurement.map);
    measurement.shapes = MeasureReceptiveFieldShapes(*net_, mapMargin_);
    return measurement;
}

PatternResponse Run::SettlePattern(const TestPattern& pattern)
{
    if (const std::string fault = TestPatternFault(*net_, pattern); !fault.empty())
        throw std::invalid_argument(fault);
    MakeWeightStoresCurrent();  // settling reads the weight arrays
    return SettleTestPattern(*net_, pattern);
}

BothEyesMeasurement Run::MeasureBothEyes(const MapMeasurement& maps) const
{
    BothEyesMeasurement both;
    both.wiring = LateralWiringByOcularDominance(*net_, MeasureOcularDominance(*net_, 0), mapMargin_);
    const GratingMap& map = maps.gratings.map;
    std::vector<double> angles;
    std::vector<bool> responsive;
    for (const GratingResponse& unit : map.units) {
        angles.push_back(unit.preference);
        responsive.push_back(unit.responsive);
    }
    both.crossing = OrientationOcularCrossing(angles, responsive, maps.ocularDominance, map.side);
    both.ocularDominancePeriod = OcularDominancePeriod(maps.ocularDominance, map.side);
    return both;
}

MapMeasurement Run::MeasureMaps(const UnitMeasured& measured)
{
    MapMeasurement maps;
    maps.spotAngles = MeasureMap(measured);
    maps.step = net_->StepCount;
    maps.spot = Metrics(maps.spotAngles);
    maps.spotScale = SpotMapScale(maps.spotAngles, maps.spot);
    maps.spotResponsive = ResponsiveUnits(*net_, mapMargin_, maps.spotAngles);
    MakeWeightStoresCurrent();
    // The grating map as far as the lateral windows reach, once: the map's is its middle.
    const int reachMargin = std::max(mapMargin_ - net_->InhRadius, 0);
    maps.reachGratings = MeasureGratingMap(*net_, reachMargin);
    maps.gratings.step = net_->StepCount;
    maps.gratings.map = InnerGratingMap(maps.reachGratings, mapMargin_ - reachMargin);
    maps.gratings.analysis = AnalyseGratingMap(maps.gratings.map);
    maps.gratings.shapes = MeasureReceptiveFieldShapes(*net_, mapMargin_);
    maps.wiring = LateralWiringByOrientation(*net_, maps.reachGratings, mapMargin_);
    maps.ocularDominance = MeasureOcularDominance(*net_, mapMargin_);
    maps.ocular = SummariseOcularDominance(maps.ocularDominance);
    maps.rightEyeHasSeen = rightEyeSeen_;
    if (rightEyeSeen_)
        maps.bothEyes = MeasureBothEyes(maps);
    maps.spotOrientationBias =
        OrientationBias(std::vector<double>(maps.spotAngles.begin(), maps.spotAngles.end()), maps.spotResponsive);
    maps.gratingOrientationBias = OrientationBias(maps.gratings.map);
    maps.gratingWeakFraction = WeakFraction(maps.gratings.map);
    return maps;
}

bool Run::Save(const std::string& path, std::string& error) const
{
    const GeneratorTurn turn(*this);  // the snapshot holds the run's generator state
    MakeWeightStoresCurrent();
    return WriteSnapshotFile(path, *net_, firstMap_, error, mapMargin_);
}

std::vector<unsigned char> Run::SnapshotBytes() const
{
    const GeneratorTurn turn(*this);
    return EncodeSnapshot(Weights(), firstMap_, mapMargin_);
}

}  // namespace korvel
