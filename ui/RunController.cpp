/*
 * Runs the steps that change the network or measure it, and raises events between them. Busy
 * counts the steps in progress, and Raise marks the weights as still while listeners run, so
 * WeightsStill is true inside a listener even during training. Map angles, grating and ocular
 * dominance belong to one map: they are cleared together, and the latter two are computed on
 * request and kept.
 */
#include "ui/RunController.h"

#include <climits>

#include "model/OcularDominance.h"

namespace korvel {

// A count rather than a flag, so nested steps stay busy until the outermost ends; the destructor
// lowers it on an exception too.
class RunController::Busy {
public:
    explicit Busy(RunController& controller) : controller_(controller) { ++controller_.busy_; }
    ~Busy() { --controller_.busy_; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    RunController& controller_;
};

void RunController::Subscribe(Event event, std::function<void()> listener)
{
    listeners_.emplace_back(event, std::move(listener));
}

// Every event is raised where no kernel writes the weights.
void RunController::Raise(Event event)
{
    // The former value is restored even if a listener throws, and a nested Raise does not end the
    // outer one's stillness.
    const bool wasStill = still_;
    still_ = true;
    struct Restore {
        bool& still;
        bool was;
        ~Restore() { still = was; }
    } restore{still_, wasStill};
    // Listeners must not call Subscribe from here, since growing the vector would invalidate this
    // loop.
    for (const auto& [which, listener] : listeners_)
        if (which == event)
            listener();
}

void RunController::Discard()
{
    run_.Discard();
    mapAngles_.clear();
    grating_.reset();
    ocularDominance_.reset();
    Raise(Event::NetworkReplaced);
}

void RunController::ReplaceNetwork(const Snapshot* snapshot, NetworkFactory make)
{
    // Handlers that run while the new network is constructed see none.
    Discard();
    {
        const Busy busy(*this);
        if (snapshot)
            run_.StartFromSnapshot(*snapshot, make);
        else
            run_.StartNew(nextParameters_, make);
    }
    Raise(Event::NetworkReplaced);
}

int RunController::Train(const Run::TrainingHooks& hooks)
{
    const Busy busy(*this);
    Run::TrainingHooks raising = hooks;
    // Wraps the caller's hook: by the time it runs, Raise has restored still_, so it sees moving
    // weights where the listeners saw still ones.
    raising.iterated = [&](int done) {
        Raise(Event::IterationDone);
        if (hooks.iterated)
            hooks.iterated(done);
    };
    return run_.Train(INT_MAX, raising);
}

void RunController::MeasureMap(const UnitMeasured& measured)
{
    mapAngles_.clear();
    grating_.reset();
    ocularDominance_.reset();
    Raise(Event::MapCleared);
    // Held locally until the measurement returns: if `measured` throws, mapAngles_ stays empty and
    // MapMeasured is not raised.
    std::vector<float> angles;
    {
        const Busy busy(*this);
        angles = run_.MeasureMap(measured);
    }
    mapAngles_ = std::move(angles);
    Raise(Event::MapMeasured);
}

const GratingMeasurement* RunController::Grating(bool measure)
{
    // The empty-angles test refuses a measurement before the first map and while one is running.
    if (!grating_ && measure && WeightsStill() && run_.HasNetwork() && !mapAngles_.empty())
        grating_ = run_.MeasureGrating();
    return grating_ ? &*grating_ : nullptr;
}

const std::vector<double>* RunController::OcularDominance(bool measure)
{
    if (!ocularDominance_ && measure && WeightsStill() && run_.HasNetwork() && !mapAngles_.empty())
        ocularDominance_ = MeasureOcularDominance(run_.Weights(), run_.MapMargin());
    return ocularDominance_ ? &*ocularDominance_ : nullptr;
}

}  // namespace korvel
