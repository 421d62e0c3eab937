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
#include "model/Parameters.h"
#include "model/ReceptiveFieldShape.h"
#include "model/RunLog.h"
#include "model/Snapshot.h"

namespace korvel {

class PackedWeights;

// How a run gets a new network with the given parameters (construction draws its weights
// from the generator as it stands). Throws std::bad_alloc when there is no room. Tests may
// substitute their own.
using NetworkFactory = std::unique_ptr<KORVEL> (*)(const Parameters& parameters);
std::unique_ptr<KORVEL> ConstructNetwork(const Parameters& parameters);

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
    // Discards, then constructs a network with `parameters` (checked by CheckParameters)
    // from the generator's current state. The first map is empty until the first
    // measurement. On an exception there is no network.
    void StartNew(const Parameters& parameters, NetworkFactory make = ConstructNetwork);
    void StartNew(NetworkFactory make = ConstructNetwork) { StartNew(DefaultParameters, make); }
    // Seeds the generator with `seed`, then StartNew.
    void StartFromSeed(std::uint32_t seed, const Parameters& parameters, NetworkFactory make = ConstructNetwork);
    void StartFromSeed(std::uint32_t seed, NetworkFactory make = ConstructNetwork)
    {
        StartFromSeed(seed, DefaultParameters, make);
    }
    // StartNew with the snapshot's parameters, then Restore(snapshot).
    void StartFromSnapshot(const Snapshot& snapshot, NetworkFactory make = ConstructNetwork);
    // Puts a checked snapshot's state into the current network (the generator's state
    // included) and takes its first map. The log is left as it is.
    void Restore(const Snapshot& snapshot);

    // The network; null before a start, after Discard and when construction failed.
    // Its weight arrays may lag behind training (see MakeDenseWeightsCurrent); read
    // weights through CurrentNetwork.
    KORVEL* Network() const { return net_.get(); }
    // The parameters the network runs with now; needs a network.
    Parameters CurrentParameters() const { return ParametersOf(*net_); }
    // From the next step on, runs the network with `parameters`: only those that leave
    // the weight windows as they are may differ from the current ones. False, with the
    // reason in `error` and nothing changed, when a radius differs or the set fails
    // CheckParameters.
    bool ChangeParameters(const Parameters& parameters, std::string& error);

    // ---- The generator -------------------------------------------------------------------
    // Each run owns a generator state. Its operations that draw or save the state
    // (StartNew, StartFromSeed, Restore, PresentRandomInput, Train, Save) make it the
    // generator's current state (Random.h) for their duration, one run at a time: they
    // wait while such an operation of another run is going on, so trainings of different
    // runs run one after the other. The current state stays with the run that drew last;
    // a run that has never drawn takes it as it stands. So with one run per process the
    // draws are those of the one generator, which RandomSeed and SetRandomState set
    // between the run's operations.
    // The state the run's next draw starts from.
    std::uint32_t GeneratorState() const;

    // ---- The weights ---------------------------------------------------------------------
    // The network's weight arrays (AffLeft, AffRight, LatExc, LatInh) are its published
    // state, but training works on a packed copy of the weights; the arrays are brought up
    // to date on demand (the rule: model/kernels/PackedWeights.h). The run's own methods do
    // so where they read weights, and Train does at its end. For anyone outside the model:
    // after a computation of this run and before reading the arrays, call
    // MakeDenseWeightsCurrent (or read through CurrentNetwork); after writing the arrays and
    // before the next computation, call DenseWeightsWritten.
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
    // The steps of an iteration one by one, for scripts: paints the spot centred on retina
    // cell (row, col) at `angle` radians (any centre; draws nothing), settles the sheet
    // (SettlePasses passes, no log line), learns from the activity (StepCount unchanged).
    void PresentInput(int row, int col, float angle);
    void Settle();
    void Learn();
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
    // Makes the run's generator state the current one while it lives (Run.cpp).
    class GeneratorTurn;

    std::unique_ptr<KORVEL> net_;
    // The run's generator state while another run holds the generator; whether the run
    // has ever held it (before that, it takes the current state as it stands).
    mutable std::uint32_t generator_ = 0;
    mutable bool heldGenerator_ = false;
    // The kernels' packed copy of the weights, made on the first iteration; mutable since
    // bringing the weight arrays up to date changes no state that the run publishes.
    mutable std::unique_ptr<PackedWeights> packed_;
    RunLog log_;
    std::vector<float> firstMap_;
    int lastMeasuredStep_ = -1;
    int mapMargin_;
};

}  // namespace korvel
