// The window's run and the order of its steps. The controller owns the run object (the
// network, its run log and first map), the parameters of the next network and what has
// been measured of the current map, and tells the window and its panels what happened
// through events; each panel registers for the events it needs and keeps its own rule of
// when to draw again.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "model/Run.h"

namespace korvel {

class RunController {
public:
    enum class Event {
        NetworkReplaced,  // the network was freed, or a new one took its place
        MapCleared,       // a map measurement began: there is no current map until it ends
        IterationDone,    // a training iteration ended; no kernel writes until the next
        MapMeasured,      // the current network's map is measured
    };

    // Every map is measured with the MapMargin of the network's parameters (Run::MapMargin).
    // The window reads the weights after every map and on every hover: its run holds both
    // copies of them (Run::HoldBothWeightCopies).
    RunController() { run_.HoldBothWeightCopies(true); }

    // Calls `listener` each time `event` happens, after the listeners registered before it.
    void Subscribe(Event event, std::function<void()> listener);

    Run& TheRun() { return run_; }
    const Run& TheRun() const { return run_; }
    // Whether the weights hold still: no training iteration, measurement or construction of
    // the controller is running (the listeners of IterationDone and MapMeasured run where
    // they hold still).
    bool WeightsStill() const { return busy_ == 0 || still_; }

    // The parameters the next network is built with (the defaults at first).
    const Parameters& NextParameters() const { return nextParameters_; }
    void SetNextParameters(const Parameters& parameters) { nextParameters_ = parameters; }

    // Frees the network and builds a new one with the next parameters from the generator,
    // or from `snapshot`; NetworkReplaced follows each. On an exception there is none.
    void ReplaceNetwork(const Snapshot* snapshot, NetworkFactory make);
    // Frees the network (NetworkReplaced follows).
    void Discard();

    // Trains until `hooks.stop` says so or the step count reaches its largest value, raising
    // IterationDone after every iteration, before hooks.iterated (whose events, handled while
    // training goes on, find the weights moving). Returns how many ran.
    int Train(const Run::TrainingHooks& hooks);

    // Measures the network's spot map, calling `measured` after each unit (it may throw to
    // abandon the measurement; the exception goes on to the caller). MapCleared comes
    // first, MapMeasured once the map is complete.
    void MeasureMap(const UnitMeasured& measured);
    // The angles of the last complete map of the current network; empty before one and
    // while a measurement runs.
    const std::vector<float>& MapAngles() const { return mapAngles_; }
    // The grating measurement of that map; made now if `measure` and the weights hold still,
    // else null until it is made.
    const GratingMeasurement* Grating(bool measure);
    const GratingMeasurement* Grating() const { return grating_ ? &*grating_ : nullptr; }
    // The ocular dominance of that map's units, the same way.
    const std::vector<double>* OcularDominance(bool measure);

private:
    // Marks the weights as moving while it lives.
    class Busy;
    void Raise(Event event);

    Run run_;
    Parameters nextParameters_;
    std::vector<std::pair<Event, std::function<void()>>> listeners_;
    int busy_ = 0;
    bool still_ = false;  // inside a listener where the weights hold still
    std::vector<float> mapAngles_;
    std::optional<GratingMeasurement> grating_;
    std::optional<std::vector<double>> ocularDominance_;
};

}  // namespace korvel
