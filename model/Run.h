// One run of the model: the network and what belongs to it (the run log, the first map,
// the step of the last measurement), with the steps that the window, the trainer and the
// soak run drive it by. The window keeps its own pace (pumps and status between the
// steps); headless front ends call Train.
//
// Lifetime: every Start… frees the previous network and closes its log before the new
// network is constructed, so at most one network and one run log exist at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/Constants.h"
#include "model/GratingMap.h"
#include "model/Korvelmodel.h"
#include "model/LateralWiring.h"
#include "model/MapAnalysis.h"
#include "model/MapGeometry.h"
#include "model/MapMetrics.h"
#include "model/OcularDominance.h"
#include "model/OrientationMap.h"
#include "model/Parameters.h"
#include "model/ReceptiveFieldShape.h"
#include "model/RunLog.h"
#include "model/Snapshot.h"
#include "model/TestPattern.h"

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

// What a measurement adds where both eyes have seen: the lateral weights by the ocular
// dominance of the units they join, and how the orientation and ocular dominance maps lie
// against each other.
struct BothEyesMeasurement {
    LateralWiring wiring;
    GradientCrossing crossing;         // of the grating map's and the ocular dominance's gradients
    double ocularDominancePeriod = 0;  // units; nan where the map has no structure
};

// One complete measurement of a network's maps at one step: the spot map as the run log
// records it with its metrics, scale and responsive units, the grating map with its
// analysis and the receptive-field shapes, and the ocular dominance of the same units.
struct MapMeasurement {
    int step = 0;
    std::vector<float> spotAngles;
    std::vector<bool> spotResponsive;
    MapMetrics spot;
    MapScale spotScale;
    GratingMeasurement gratings;
    std::vector<double> ocularDominance;
    OcularDominanceSummary ocular;
    // Whether the right eye has ever seen (Run::RightEyeHasSeen): without, the ocular
    // dominance values only echo the initial weights.
    bool rightEyeHasSeen = false;
    // How the maps' units are spread (MapBalance.h): the orientation bias of both maps'
    // responsive units and the grating map's fraction of weak units.
    double spotOrientationBias = 0;
    double gratingOrientationBias = 0;
    double gratingWeakFraction = 0;
    // The grating map of the map's units and of every unit their lateral windows reach
    // (margin: the map's less InhRadius, at least 0): `gratings.map` is its middle, the
    // wiring's sources are in it.
    GratingMap reachGratings;
    // The lateral weights by the preferred orientations of the units they join.
    LateralWiring wiring;
    // Where the right eye has seen: what the ocular dominance adds.
    std::optional<BothEyesMeasurement> bothEyes;
};

class Run {
public:
    // A run without a network. Every map it measures has the MapMargin of the parameters
    // its network was started with (or of the snapshot it restored).
    Run();
    ~Run();  // closes the log, then frees the network
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // ---- Starting ----------------------------------------------------------------------
    // Closes the log and frees the network, if any.
    void Discard();
    // Discards, then constructs a network with `parameters` (checked by CheckParameters)
    // from the generator's current state. The first map is empty until the first
    // measurement. On an exception there is no network, except for NotEnoughMemory
    // (NetworkMemory.h), thrown before anything changes when the machine has no room.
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

    // Whether there is a network: not before a start, after Discard or when construction
    // failed.
    bool HasNetwork() const { return net_ != nullptr; }
    // The network for reading, its weight arrays holding the current weights. Needs a
    // network; valid until it is replaced. The only way to read weights from outside the run.
    const KORVEL& Weights() const;
    // Runs edit(network) with the weight arrays current, then takes them as written: the
    // next computation reads them. The only way to write weights from outside the run.
    template <class Edit>
    decltype(auto) EditWeights(Edit&& edit)
    {
        struct Written {
            Run& run;
            ~Written() { run.WeightStoresWritten(); }
        } written{*this};
        return std::forward<Edit>(edit)(const_cast<KORVEL&>(Weights()));
    }
    // The network's fields and sheets (step count, sizes, parameters, retinas, activity, log
    // stream) for front ends that show or set them: the window's `Model`, the Python module's
    // sheet views. Its weight arrays may lag behind training and are never read or written
    // through it. Null without a network.
    KORVEL* Fields() const { return net_.get(); }
    // The parameters the network runs with now, its map margin included; needs a network.
    Parameters CurrentParameters() const;
    // From the next step on, runs the network with `parameters`: only those that leave
    // the weight windows, the sheets and the map margin as they are may differ from the
    // current ones. False, with the reason in `error` and nothing changed, when a radius or
    // a sheet parameter differs or the set fails CheckParameters.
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

    // ---- Views that outlive a call -------------------------------------------------------
    // Raw access for views on the network's memory that may be read or written at any time
    // between the run's computations (the Python module's arrays). While a view of the
    // weights is open, every computation takes the weight arrays as written before it starts
    // and brings them up to date when it ends, and so does Train around its progress
    // callback; a computation after the last view closed takes them as written once more.
    // Without such views training keeps its packed copy from one call to the next. Every
    // OpenWeightView is matched by one CloseWeightView. Needs a network.
    KORVEL& OpenWeightView();
    void CloseWeightView();
    // Training moves the weights between the window stores and the kernels' packed copy,
    // holding one of them at a time (PackedWeights.h). A front end that reads the weights
    // often (the window, after every map and on every hover) may hold both instead: every
    // read after training then costs an unpacking, not a move out and back. Open weight
    // views always hold both. Set before a start: the memory a new network needs is
    // counted for the copies it will hold.
    void HoldBothWeightCopies(bool hold) { holdBothCopies_ = hold; }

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
    // What a front end adds to Train's loop; every part may be empty.
    struct TrainingHooks {
        // Before each iteration: true ends training there.
        std::function<bool()> stop;
        // Before the input is painted, and after it is painted (the window shows the step
        // of the iteration about to run and handles its events at both points).
        std::function<void()> presenting;
        std::function<void()> presented;
        // After each iteration, with the number done so far. No kernel writes then: the
        // hook may read the weights through Weights() (which unpacks them, about 3 ms) or
        // through views.
        std::function<void(int done)> iterated;
    };
    // Up to `steps` iterations, each on a new random input, stopping early when `stop`
    // returns true before an iteration or the step count reaches its largest value.
    // Returns how many ran.
    int Train(int steps, const TrainingHooks& hooks);
    int Train(int steps, const std::function<bool()>& stop = {}, const std::function<void(int done)>& progress = {})
    {
        return Train(steps, TrainingHooks{stop, {}, {}, progress});
    }
    // Settles the sheet on a test pattern without learning and restores the network's sheets
    // (TestPattern.h): the network is left exactly as it was. Throws std::invalid_argument
    // with TestPatternFault's reason for a pattern that cannot be shown.
    PatternResponse SettlePattern(const TestPattern& pattern);
    // Whether the right retina has ever shown anything to this network in an iteration or a
    // learning step: false for a new network until then, and for a snapshot taken at step 0
    // or saved with RightEye dark, and always with RightEye off (the right retina then shows
    // the OFF channel of the left eye's source, not a second eye). While false, the right
    // afferent weights hold nothing learned by a second eye and ocular dominance says nothing
    // about the network.
    bool RightEyeHasSeen() const { return rightEyeSeen_; }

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
    // The both-eyes part of `maps` (its grating map and ocular dominance already measured).
    BothEyesMeasurement MeasureBothEyes(const MapMeasurement& maps) const;
    // Everything the maps of the network show now, in one record (MapMeasurement above):
    // MeasureMap, its metrics and scale, MeasureGrating and ocular dominance.
    MapMeasurement MeasureMaps(const UnitMeasured& measured = {});
    // The first map: measured right after construction, or taken from a snapshot; empty
    // until then.
    const std::vector<float>& FirstMap() const { return firstMap_; }
    // Step count at the last complete measurement; -1 before the first.
    int LastMeasuredStep() const { return lastMeasuredStep_; }
    // The margin of the maps this run measures (its parameters' MapMargin).
    int MapMargin() const { return mapMargin_; }

    // ---- Saving -------------------------------------------------------------------------
    // Writes a snapshot of the network and its first map to `path` (Snapshot.h). False,
    // with the reason in `error`, on failure; nothing is then left under `path`.
    bool Save(const std::string& path, std::string& error) const;
    // The bytes Save would write.
    std::vector<unsigned char> SnapshotBytes() const;

private:
    // Brings the weight arrays up to date, and takes them as written from outside, for the
    // rule of PackedWeights.h; private, behind Weights(), EditWeights() and the views.
    void MakeWeightStoresCurrent() const;
    void WeightStoresWritten();
    // A computation of the run, for the open weight views (Run.cpp).
    class ViewedComputation;
    // Iterate inside a computation that already takes care of the views.
    void IterateWithinComputation();
    // Notes whether the right retina shows anything before an iteration or learning step.
    void NoteRightRetina();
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
    // Open weight views, and whether one was open since the last computation began.
    // Atomic: a view may close (in Python, with the GIL) while a training runs elsewhere.
    std::atomic<int> weightViews_ = 0;
    std::atomic<bool> weightViewsSince_ = false;
    bool holdBothCopies_ = false;
    bool rightEyeSeen_ = false;
    RunLog log_;
    std::vector<float> firstMap_;
    int lastMeasuredStep_ = -1;
    int mapMargin_ = DefaultMapMargin;
};

}  // namespace korvel
