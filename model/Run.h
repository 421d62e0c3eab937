// One run of the model: the network and what belongs to it (the run log, the first map,
// the step of the last measurement), with the steps that the window, the trainer and the
// soak run drive it by. The window keeps its own pace (pumps and status between the
// steps); headless front ends call Train.
//
// Lifetime: every Start… frees the previous network and closes its log before the new
// network is constructed, so at most one network and one run log exist at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/Constants.h"
#include "model/GratingMap.h"
#include "model/Korvelmodel.h"
#include "model/MapAnalysis.h"
#include "model/MapMetrics.h"
#include "model/OrientationMap.h"
#include "model/ReceptiveFieldShape.h"
#include "model/RunLog.h"
#include "model/Snapshot.h"

namespace korvel {

class PackedWeights;

// How a run gets a new network (construction draws its weights from the generator as it
// stands). Throws std::bad_alloc when there is no room. Tests may substitute their own.
using NetworkFactory = std::unique_ptr<KORVEL> (*)();
std::unique_ptr<KORVEL> ConstructNetwork();

// The grating map of a network at one step, its analysis and the receptive-field shapes
// of the same units (GratingMap.h, MapAnalysis.h, ReceptiveFieldShape.h).
struct GratingMeasurement {
    int step = 0;
    GratingMap map;
    GratingMapAnalysis analysis;
    std::vector<ReceptiveFieldShape> shapes;
};

class Run {
public:
    // A run without a network; `mapMargin` is the margin of every map it measures.
    explicit Run(int mapMargin = DefaultMapMargin);
    ~Run();  // closes the log, then frees the network
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // ---- Starting ----------------------------------------------------------------------
    // Closes the log and frees the network, if any.
    void Discard();
    // Discards, then constructs a network from the generator's current state. The first
    // map is empty until the first measurement. On an exception there is no network.
    void StartNew(NetworkFactory make = ConstructNetwork);
    // Seeds the generator with `seed`, then StartNew.
    void StartFromSeed(std::uint32_t seed, NetworkFactory make = ConstructNetwork);
    // StartNew, then Restore(snapshot).
    void StartFromSnapshot(const Snapshot& snapshot, NetworkFactory make = ConstructNetwork);
    // Puts a checked snapshot's state into the current network (the generator's state
    // included) and takes its first map. The log is left as it is.
    void Restore(const Snapshot& snapshot);

    // The network; null before a start, after Discard and when construction failed.
    // Its weight arrays may lag behind training (see MakeDenseWeightsCurrent); read
    // weights through CurrentNetwork.
    KORVEL* Network() const { return net_.get(); }

    // ---- The weights ---------------------------------------------------------------------
    // Training works on a packed copy of the weights; the network's weight arrays are
    // brought up to date on demand (the rule: model/kernels/PackedWeights.h). The run's own
    // methods do so where they read weights, and Train does at its end.
    // Makes the network's weight arrays hold the current weights. Safe inside a pump
    // during training (it writes only the weight arrays, which the kernels do not read).
    void MakeDenseWeightsCurrent() const;
    // The network with its weight arrays current; null as Network().
    KORVEL* CurrentNetwork() const
    {
        MakeDenseWeightsCurrent();
        return net_.get();
    }
    // Tells the run that the network's weight arrays may have been written from outside
    // (call MakeDenseWeightsCurrent before writing them): the next iteration reads them.
    void DenseWeightsWritten();

    // ---- The run log --------------------------------------------------------------------
    // Opens the run log at `path` (RunLog.h) and points the network's LogStream to it. False,
    // with the reason in `error`, when it cannot be opened: the run goes on without a log.
    bool OpenLog(const std::string& path, std::string& error);
    // The log's stream; null when there is none.
    FILE* LogStream() const { return log_.Stream(); }
    // Why writing the log failed; empty while all is well or without a log.
    std::string LogFailure() const { return log_.Failure(); }
    // Detaches the log from the network and closes it. Returns why writing or closing it
    // failed, or an empty string.
    std::string CloseLog();

    // ---- Training -----------------------------------------------------------------------
    // Whether another iteration may run: the step count is below its largest value.
    bool CanIterate() const;
    // Paints a random input spot on the left retina (draws from the generator).
    void PresentRandomInput();
    // One iteration on the input that lies on the retina (log line, settling, learning).
    void Iterate();
    // Called after each iteration of Train with the number done so far.
    using Progress = std::function<void(int done)>;
    // Up to `steps` iterations, each on a new random input, stopping early when `stop`
    // returns true before an iteration or the step count reaches its largest value.
    // Returns how many ran; the weight arrays are current on return (`progress` that reads
    // weights calls MakeDenseWeightsCurrent or the run's methods).
    int Train(int steps, const std::function<bool()>& stop = {}, const Progress& progress = {});

    // ---- Measuring ----------------------------------------------------------------------
    // Measures the orientation map (OrientationMap.h), calling `measured` after each unit.
    // Its selectivity block reaches the log whole, or not at all when `measured` throws
    // (the exception goes on to the caller, which abandons the measurement that way).
    // The first complete measurement of a new network becomes its first map.
    std::vector<float> MeasureMap(const UnitMeasured& measured = {});
    // The metrics of a map this run measured just now (angles as MeasureMap returned them).
    MapMetrics Metrics(const std::vector<float>& angles);
    // Λ and ρ of a spot map this run measured just now (angles as MeasureMap returned them,
    // metrics as Metrics returned them); unresponsive units are left out of Λ.
    MapScale SpotMapScale(const std::vector<float>& angles, const MapMetrics& metrics);
    // The grating map, its analysis and the shapes of the network's units within the map
    // margin. Reads the weights only: nothing is logged, painted or pumped, and the first
    // map and LastMeasuredStep stay as they are.
    GratingMeasurement MeasureGrating() const;
    // The first map: measured right after construction, or taken from a snapshot; empty
    // until then.
    const std::vector<float>& FirstMap() const { return firstMap_; }
    // Step count at the last complete measurement; -1 before the first.
    int LastMeasuredStep() const { return lastMeasuredStep_; }
    int MapMargin() const { return mapMargin_; }

    // ---- Saving -------------------------------------------------------------------------
    // Writes a snapshot of the network and its first map to `path` (Snapshot.h). False,
    // with the reason in `error`, on failure; nothing is then left under `path`.
    bool Save(const std::string& path, std::string& error) const;

private:
    // The per-run state that later grows here (the generator's state, the parameters)
    // belongs beside the network.
    std::unique_ptr<KORVEL> net_;
    // The kernels' packed copy of the weights, made on the first iteration; mutable since
    // bringing the weight arrays up to date changes no state that the run publishes.
    mutable std::unique_ptr<PackedWeights> packed_;
    RunLog log_;
    std::vector<float> firstMap_;
    int lastMeasuredStep_ = -1;
    int mapMargin_;
};

}  // namespace korvel
