#include "model/Run.h"

#include <climits>

#include "model/RecordBuffer.h"
#include "model/kernels/PackedWeights.h"

namespace korvel {

std::unique_ptr<KORVEL> ConstructNetwork() { return std::make_unique<KORVEL>(); }

Run::Run(int mapMargin) : mapMargin_(mapMargin) {}

Run::~Run() { Discard(); }

void Run::Discard()
{
    CloseLog();
    DenseWeightsWritten();
    net_.reset();
    firstMap_.clear();
    lastMeasuredStep_ = -1;
}

void Run::StartNew(NetworkFactory make)
{
    Discard();
    net_ = make();
}

void Run::StartFromSeed(std::uint32_t seed, NetworkFactory make)
{
    Discard();
    RandomSeed(seed);
    StartNew(make);
}

void Run::StartFromSnapshot(const Snapshot& snapshot, NetworkFactory make)
{
    StartNew(make);
    Restore(snapshot);
}

void Run::Restore(const Snapshot& snapshot)
{
    MakeDenseWeightsCurrent();
    firstMap_ = RestoreSnapshot(snapshot, *net_);
    DenseWeightsWritten();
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

void Run::PresentRandomInput() { net_->PresentRandomInput(); }

void Run::MakeDenseWeightsCurrent() const
{
    if (packed_ && net_)
        packed_->MakeDenseCurrent(*net_);
}

void Run::DenseWeightsWritten()
{
    if (packed_)
        packed_->DenseWritten();
}

void Run::Iterate()
{
    if (!packed_)
        packed_ = std::make_unique<PackedWeights>();
    packed_->Iterate(*net_);
}

int Run::Train(int steps, const std::function<bool()>& stop, const Progress& progress)
{
    int done = 0;
    while (done < steps && CanIterate() && !(stop && stop())) {
        PresentRandomInput();
        Iterate();
        ++done;
        if (progress)
            progress(done);
    }
    MakeDenseWeightsCurrent();
    return done;
}

std::vector<float> Run::MeasureMap(const UnitMeasured& measured)
{
    MakeDenseWeightsCurrent();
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
    MakeDenseWeightsCurrent();
    std::vector<int> indices;
    indices.reserve(angles.size());
    for (float angle : angles)
        indices.push_back(TestAngleIndex(angle));
    return ComputeMapMetrics(indices, net_->CortexSize - 2 * mapMargin_, CountUnresponsive(*net_, mapMargin_, angles),
                             net_->StepCount);
}

MapScale Run::SpotMapScale(const std::vector<float>& angles, const MapMetrics& metrics)
{
    MakeDenseWeightsCurrent();
    return korvel::SpotMapScale(angles, ResponsiveUnits(*net_, mapMargin_, angles), net_->CortexSize - 2 * mapMargin_,
                                metrics.pinwheels);
}

GratingMeasurement Run::MeasureGrating() const
{
    MakeDenseWeightsCurrent();
    GratingMeasurement measurement;
    measurement.step = net_->StepCount;
    measurement.map = MeasureGratingMap(*net_, mapMargin_);
    measurement.analysis = AnalyseGratingMap(measurement.map);
    measurement.shapes = MeasureReceptiveFieldShapes(*net_, mapMargin_);
    return measurement;
}

bool Run::Save(const std::string& path, std::string& error) const
{
    MakeDenseWeightsCurrent();
    return WriteSnapshotFile(path, *net_, firstMap_, error);
}

}  // namespace korvel
