// The Python module `korvel`: one network per korvel.Network object, held by a run
// object (model/Run.h) with its own generator state, and its state as NumPy views on the
// network's own memory.
//
// Threads: every computation runs with the GIL released and holds the process's one
// compute lock, so computations of different networks run one after the other (the
// compute threads and the generator's turns are shared by the process). While a network
// trains, the training thread holds the compute lock; any call on that network from
// another thread raises RuntimeError, and a progress callback may read the network but
// start no computation.
//
// Weights: views of the weights are the run's weight views (Run.h): while one is alive,
// every computation takes the weight arrays as written and leaves them current; without
// one, training keeps its packed copy between calls. A view read or written from another
// thread while a training runs sees undefined values (never out of bounds: the arrays
// stay where they are while the network lives).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "model/MeasurementStatistics.h"
#include "model/NetworkMemory.h"
#include "model/OcularDominance.h"
#include "model/Parallel.h"
#include "model/Parameters.h"
#include "model/Run.h"
#include "model/Snapshot.h"
#include "model/UnitColumns.h"
#include "model/Version.h"

namespace py = pybind11;
using namespace korvel;

namespace {


std::mutex computeLock;
// Whether this thread holds computeLock (a progress callback runs inside a training).
thread_local bool computing = false;

// A network and what its Python object and views share; freed with the last of them.
struct NetworkState {
    Run run;
    std::optional<std::uint32_t> seed;  // none for a loaded network
    bool training = false;              // guarded by the GIL
    std::thread::id trainer;
};

class Network {
public:
    explicit Network(std::shared_ptr<NetworkState> state) : state_(std::move(state)) {}

    NetworkState& State() const { return *state_; }
    const std::shared_ptr<NetworkState>& Shared() const { return state_; }
    // The network's fields and sheets; weights are read through Run::Weights or views.
    KORVEL& Net() const { return *state_->run.Fields(); }

    // Refuses a call while the network trains, except reads from its own progress callback.
    void CheckIdle(bool read) const
    {
        if (!state_->training)
            return;
        if (read && state_->trainer == std::this_thread::get_id())
            return;
        if (state_->trainer == std::this_thread::get_id())
            throw std::runtime_error("this network is training: its progress callback may read it, not change it");
        throw std::runtime_error("this network is training in another thread");
    }

private:
    std::shared_ptr<NetworkState> state_;
};

// Runs `work` with the GIL released, holding the compute lock.
template <class Work>
void Compute(Run&, Work&& work)
{
    if (computing)
        throw std::runtime_error("no computation may start inside a progress callback");
    py::gil_scoped_release released;
    const std::lock_guard lock(computeLock);
    computing = true;
    struct Done {
        ~Done() { computing = false; }
    } done;
    work();
}

// Raises OSError with `message`; with an errno value, the subclass it selects
// (FileNotFoundError, IsADirectoryError …) and that errno.
[[noreturn]] void RaiseOSError(const std::string& message, int error = 0)
{
    if (error == 0) {
        PyErr_SetString(PyExc_OSError, message.c_str());
        throw py::error_already_set();
    }
    const py::object exception = py::module_::import("builtins").attr("OSError")(error, message);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
    throw py::error_already_set();
}

std::uint32_t SeedFrom(const py::object& seed)
{
    if (seed.is_none())
        return static_cast<std::uint32_t>(std::time(nullptr));
    PyObject* index = py::isinstance<py::bool_>(seed) ? nullptr : PyNumber_Index(seed.ptr());
    if (!index) {
        PyErr_Clear();
        throw py::type_error("seed must be an int from 0 to 4294967295 or None, not " +
                             std::string(py::str(seed.get_type().attr("__name__"))));
    }
    const auto value = py::reinterpret_steal<py::int_>(index);
    if (value < py::int_(0) || value > py::int_(4294967295u))
        throw py::value_error("seed must be from 0 to 4294967295, not " + py::repr(value).cast<std::string>());
    return value.cast<std::uint32_t>();
}

std::string PathFrom(const py::object& path, const char* what)
{
    const py::object fspath = py::module_::import("os").attr("fspath");
    py::object text;
    try {
        text = fspath(path);
    } catch (py::error_already_set&) {
        throw py::type_error(std::string(what) + " must be a path (str or os.PathLike)");
    }
    if (!py::isinstance<py::str>(text))
        throw py::type_error(std::string(what) + " must be a str path, not bytes");
    const std::string result = text.cast<std::string>();
    if (result.empty())
        throw py::value_error(std::string(what) + " must not be empty");
    return result;
}

void OpenLog(NetworkState& state, const py::object& log)
{
    if (log.is_none())
        return;
    const std::string path = PathFrom(log, "log");
    std::string error;
    if (!state.run.OpenLog(path, error))
        RaiseOSError("cannot open the run log " + path + ": " + error);
}

// A parameter value as the text SetParameter reads: a str as it is, an int in decimal, a
// float as its shortest round-trip decimal (so 0.7 is read as the text "0.7").
std::string ParameterValueText(const std::string& name, const py::handle& value)
{
    if (py::isinstance<py::bool_>(value))
        throw py::type_error("params['" + name + "'] must be a number or a word, not a bool");
    if (py::isinstance<py::str>(value) || py::isinstance<py::int_>(value))
        return py::str(value).cast<std::string>();
    // A folder given as a path object.
    if (py::isinstance(value, py::module_::import("os").attr("PathLike")))
        return py::str(py::module_::import("os").attr("fspath")(value)).cast<std::string>();
    if (py::isinstance<py::float_>(value))
        return py::repr(value).cast<std::string>();
    throw py::type_error("params['" + name + "'] must be an int, a float or a str, not " +
                         py::str(value.get_type().attr("__name__")).cast<std::string>());
}

// The defaults with the entries of a dict {name: value} set over them, in the dict's
// order, then scaled by `scale` (ScaledParameters, a whole number >= 1); not checked as a set.
Parameters ParametersSet(const py::object& params, const py::object& scale)
{
    Parameters parameters = DefaultParameters;
    if (!params.is_none() && !py::isinstance<py::dict>(params))
        throw py::type_error("params must be a dict of parameter names to values");
    std::string error;
    if (!params.is_none()) {
        for (const auto& [key, value] : params.cast<py::dict>()) {
            if (!py::isinstance<py::str>(key))
                throw py::type_error("params: every name must be a str");
            const std::string name = key.cast<std::string>();
            if (!SetParameter(parameters, name, ParameterValueText(name, value), error))
                throw py::value_error(error);
        }
    }
    if (!py::isinstance<py::int_>(scale) || py::isinstance<py::bool_>(scale))
        throw py::type_error("scale must be an int, not " +
                             py::str(scale.get_type().attr("__name__")).cast<std::string>());
    const long long k = scale.cast<long long>();
    if (k < 1 || k > MaxScale)
        throw py::value_error("scale = " + std::to_string(k) + ": needs a whole number from 1 to " +
                              std::to_string(MaxScale));
    return ScaledParameters(parameters, static_cast<int>(k));
}

// ParametersSet, checked as a set for a network.
Parameters ParametersFrom(const py::object& params, const py::object& scale)
{
    Parameters parameters = ParametersSet(params, scale);
    std::string error = CheckParameters(parameters);
    if (error.empty())
        error = CheckInputs(parameters, parameters.RetinaSize);
    if (!error.empty())
        throw py::value_error(error);
    if (const std::string fault = MemoryFault(parameters); !fault.empty()) {
        PyErr_SetString(PyExc_MemoryError, fault.c_str());
        throw py::error_already_set();
    }
    return parameters;
}

// A network's parameters as a dict {name: value}, in the parameter file's order, the names
// the metrics JSON records (the input parameters only where they depart from the
// defaults), each as the metrics JSON gives it (ParameterValueOf): a float as its shortest decimal, 0.9 and
// not 0.8999999761581421.
py::dict ParametersDict(const Parameters& parameters)
{
    py::dict result;
    for (const std::string& name : WrittenParameterNames(parameters))
        std::visit(
            [&](const auto& value) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(value)>, std::monostate>)
                    result[name.c_str()] = value;
            },
            ParameterValueOf(parameters, name));
    return result;
}

// Constructs the network and measures its first map (into the log, if any), as the
// trainer does.
Network NewNetwork(const py::object& seed, const py::object& params, const py::object& log, const py::object& scale)
{
    const Parameters parameters = ParametersFrom(params, scale);
    auto state = std::make_shared<NetworkState>();
    state->seed = SeedFrom(seed);
    if (!log.is_none())
        PathFrom(log, "log");  // a wrong type is refused before the long construction
    Compute(state->run, [&] { state->run.StartFromSeed(*state->seed, parameters); });
    OpenLog(*state, log);
    Compute(state->run, [&] { state->run.MeasureMap(); });
    return Network(state);
}

Network LoadNetwork(const py::object& pathObject, const py::object& log)
{
    const std::string path = PathFrom(pathObject, "path");
    Snapshot snapshot;
    std::string error;
    bool read = false;
    int readError = 0;
    {
        py::gil_scoped_release released;
        errno = 0;
        read = ReadSnapshotFile(path, snapshot, error);
        readError = errno;
    }
    if (!read) {
        if (error.rfind("cannot read ", 0) == 0)
            RaiseOSError(error, readError);
        throw py::value_error(error);
    }
    auto state = std::make_shared<NetworkState>();
    Compute(state->run, [&] { state->run.StartFromSnapshot(snapshot); });
    OpenLog(*state, log);
    return Network(state);
}

// A row or column index of the sheet or retina, from a Python int.
int IndexOnSheet(long long value, int side, const char* what)
{
    if (value < 0 || value >= side)
        throw py::index_error(std::string(what) + " " + std::to_string(value) + " is off the sheet: it must be from 0 to " +
                              std::to_string(side - 1));
    return static_cast<int>(value);
}

// A writable view of `shape` floats at `data`, C order unless `strides` are given, keeping
// the network alive; a view of weights is one of the run's weight views while it lives.
enum class Of { Sheets, Weights };
py::array_t<float> View(const Network& network, Of of, float* data, std::vector<py::ssize_t> shape,
                        std::vector<py::ssize_t> strides = {})
{
    if (strides.empty()) {
        strides.assign(shape.size(), sizeof(float));
        for (std::size_t i = shape.size() - 1; i > 0; --i)
            strides[i - 1] = strides[i] * shape[i];
    }
    struct Keeper {
        std::shared_ptr<NetworkState> state;
        bool weights;
        ~Keeper()
        {
            if (weights)
                state->run.CloseWeightView();
        }
    };
    if (of == Of::Weights)
        network.State().run.OpenWeightView();
    auto* keeper = new Keeper{network.Shared(), of == Of::Weights};
    const py::capsule owner(keeper, [](void* p) { delete static_cast<Keeper*>(p); });
    return py::array_t<float>(shape, strides, data, owner);
}

// One unit column as a side × side array of its kind: float32, float64, int32 or bool.
py::array UnitArray(const UnitColumn& column, int side)
{
    const auto grid = [&](auto zero) {
        using T = decltype(zero);
        py::array_t<T> array({side, side});
        std::transform(column.values.begin(), column.values.end(), array.mutable_data(),
                       [](double value) { return static_cast<T>(value); });
        return py::array(array);
    };
    switch (column.kind) {
    case UnitColumn::Kind::Float: return grid(float{});
    case UnitColumn::Kind::Int: return grid(std::int32_t{});
    case UnitColumn::Kind::Bool: return grid(std::uint8_t{}).attr("astype")("bool");
    case UnitColumn::Kind::Double: break;
    }
    return grid(double{});
}

// A group of statistics as a dict {name: value}, its inner groups as dicts, a histogram as
// an int array (counts) or a float64 array (fractions).
py::dict GroupDict(const StatisticGroup& group)
{
    py::dict result;
    for (const StatisticGroup& inner : group.groups)
        result[inner.name.c_str()] = GroupDict(inner);
    for (const Statistic& s : group.statistics)
        std::visit(
            [&](const auto& value) {
                using Value = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, std::vector<int>> || std::is_same_v<Value, std::vector<double>>)
                    result[s.name.c_str()] = py::array_t<typename Value::value_type>(value.size(), value.data());
                else
                    result[s.name.c_str()] = value;
            },
            s.value);
    return result;
}

py::dict Measure(Network& network)
{
    network.CheckIdle(false);
    Run& run = network.State().run;
    MapMeasurement maps;
    Compute(run, [&] { maps = run.MeasureMaps(); });
    const int side = run.Fields()->CortexSize - 2 * run.MapMargin();
    const MeasurementStatistics statistics = StatisticsOf(maps);
    py::dict result;
    result[StepName] = statistics.step;
    result["margin"] = run.MapMargin();
    for (const UnitColumn& column : UnitColumnsOf(maps))
        result[column.name.c_str()] = UnitArray(column, side);
    result[statistics.spot.name.c_str()] = GroupDict(statistics.spot);
    result[statistics.gratings.name.c_str()] = GroupDict(statistics.gratings);
    // "ocular_dominance" names the units' values here, as in the unit table; their mean and
    // sd, the metrics JSON's "ocular_dominance", are "ocular".
    result["ocular"] = GroupDict(statistics.ocularDominance);
    result[RightEyeHasSeenName] = statistics.rightEyeHasSeen;
    result[statistics.wiring.name.c_str()] = GroupDict(statistics.wiring);
    if (statistics.geometry)
        result[statistics.geometry->name.c_str()] = GroupDict(*statistics.geometry);
    // The grating measurement of every unit of the sheet, as the map's arrays.
    GratingMap sheet;
    Compute(run, [&] { sheet = MeasureSheetGratingMap(run.Weights()); });
    py::array_t<double> preference({sheet.side, sheet.side}), selectivity({sheet.side, sheet.side});
    for (std::size_t i = 0; i < sheet.units.size(); ++i) {
        preference.mutable_data()[i] = sheet.units[i].preference;
        selectivity.mutable_data()[i] = sheet.units[i].selectivity;
    }
    result["sheet_grating_preference"] = preference;
    result["sheet_grating_selectivity"] = selectivity;
    return result;
}

int Train(Network& network, long long steps, const py::object& progress)
{
    network.CheckIdle(false);
    if (steps < 0 || steps > INT_MAX)
        throw py::value_error("steps must be from 0 to 2147483647, not " + std::to_string(steps));
    if (!progress.is_none() && !PyCallable_Check(progress.ptr()))
        throw py::type_error("progress must be callable or None");
    NetworkState& state = network.State();
    std::exception_ptr failure;
    int done = 0;
    state.training = true;
    state.trainer = std::this_thread::get_id();
    struct Finished {
        NetworkState& state;
        ~Finished() { state.training = false; }
    } finished{state};
    // Between iterations, with the GIL: pending signals (Ctrl+C raises KeyboardInterrupt
    // here, after the current iteration) and the progress callback.
    const auto stop = [&] {
        if (failure)
            return true;
        const py::gil_scoped_acquire held;
        if (PyErr_CheckSignals() != 0)
            failure = std::make_exception_ptr(py::error_already_set());
        return static_cast<bool>(failure);
    };
    const auto report = [&](int) {
        if (progress.is_none())
            return;
        // The callback may read and write the weights through views (Run::Train keeps them
        // current around it).
        const py::gil_scoped_acquire held;
        try {
            progress(state.run.Fields()->StepCount);
        } catch (...) {
            failure = std::current_exception();
        }
    };
    Compute(state.run, [&] { done = state.run.Train(static_cast<int>(steps), stop, report); });
    if (failure)
        std::rethrow_exception(failure);
    return done;
}

void Present(Network& network, long long row, long long col, double angle)
{
    network.CheckIdle(false);
    // Any centre, on the retina or off it, whose offsets from every retina cell fit an int.
    const long long lowest = static_cast<long long>(INT_MIN) + network.Net().RetinaSize;
    for (const auto& [value, what] : {std::pair{row, "row"}, std::pair{col, "col"}})
        if (value < lowest || value > INT_MAX)
            throw py::value_error(std::string(what) + " must be from " + std::to_string(lowest) + " to " +
                                  std::to_string(INT_MAX) + ", not " + std::to_string(value));
    if (!std::isfinite(angle))
        throw py::value_error("angle must be a finite number of radians, not " + std::to_string(angle));
    Run& run = network.State().run;
    Compute(run, [&] { run.PresentInput(static_cast<int>(row), static_cast<int>(col), static_cast<float>(angle)); });
}

// One of the run's steps, on an idle network.
void Step(Network& network, void (Run::*step)())
{
    network.CheckIdle(false);
    Run& run = network.State().run;
    Compute(run, [&] { (run.*step)(); });
}

// A unit's coordinates on the sheet, from Python ints.
std::pair<int, int> UnitOnSheet(const KORVEL& net, long long row, long long col)
{
    return {IndexOnSheet(row, net.CortexSize, "row"), IndexOnSheet(col, net.CortexSize, "col")};
}

// One of the weight stores by the name of its flat view.
WindowWeights& WeightStore(KORVEL& net, const std::string& name)
{
    if (name == "aff_left")
        return net.AffLeft;
    if (name == "aff_right")
        return net.AffRight;
    if (name == "lateral")
        return net.Lateral;
    throw py::value_error("weights must be \"aff_left\", \"aff_right\" or \"lateral\", not \"" + name + "\"");
}

// Unit (row, col)'s window in `weights` as a writable view, with the source row and
// column of its first cell.
py::tuple WindowView(const Network& network, WindowWeights& weights, int row, int col)
{
    const WindowSpan rows = weights.Along(row), cols = weights.Along(col);
    py::array_t<float> window =
        View(network, Of::Weights, weights.OfUnit(row, col).data(), {rows.Width(), cols.Width()});
    return py::make_tuple(window, py::make_tuple(rows.first, cols.first));
}

py::tuple AfferentWindow(Network& network, long long rowIndex, long long colIndex, const std::string& eye)
{
    network.CheckIdle(true);
    KORVEL& net = network.Net();
    const auto [row, col] = UnitOnSheet(net, rowIndex, colIndex);
    if (eye != "left" && eye != "right")
        throw py::value_error("eye must be \"left\" or \"right\", not \"" + eye + "\"");
    return WindowView(network, eye == "left" ? net.AffLeft : net.AffRight, row, col);
}

py::tuple LateralWindow(Network& network, long long rowIndex, long long colIndex)
{
    network.CheckIdle(true);
    KORVEL& net = network.Net();
    const auto [row, col] = UnitOnSheet(net, rowIndex, colIndex);
    return WindowView(network, net.Lateral, row, col);
}

py::ssize_t WindowStart(const Network& network, long long rowIndex, long long colIndex, const std::string& name)
{
    network.CheckIdle(true);
    KORVEL& net = network.Net();
    const auto [row, col] = UnitOnSheet(net, rowIndex, colIndex);
    return WeightStore(net, name).WindowStart(row, col);
}

void SetThreads(long long threads)
{
    if (threads < 1 || threads > 1024)
        throw py::value_error("threads must be from 1 to 1024, not " + std::to_string(threads));
    if (computing)
        throw std::runtime_error("the threads cannot change inside a progress callback");
    // Between computations: wait for a training in another thread to finish.
    const py::gil_scoped_release released;
    const std::lock_guard lock(computeLock);
    SetComputeThreads(static_cast<int>(threads));
}

}  // namespace

PYBIND11_MODULE(korvel, m)
{
    m.doc() =
        "The korvel cortical map model: a sheet of units (72 x 72 by default) fed by two retinas (24 x 24), "
        "trained on oriented spots. korvel.Network holds one network; its state is exposed as "
        "NumPy views on the network's own memory.";
    m.attr("__version__") = Version;
    SetComputeThreads(DefaultComputeThreads());

    py::class_<Network> network(m, "Network",
                                "One network of the model with its own generator state. Networks in one "
                                "process compute one after the other; each holds about 228 MiB.");
    network.def(py::init(&NewNetwork), py::arg("seed") = py::none(), py::arg("params") = py::none(),
                py::arg("log") = py::none(), py::arg("scale") = 1,
                "Network(seed=None, params=None, log=None, scale=1)\n\n"
                "Constructs a network with weights drawn from `seed` (0 ... 4294967295; None takes "
                "one from the clock, readable as .seed) and measures its first map. `params` is a dict "
                "{name: value} of the model's parameters over their defaults (names as in a "
                "parameter file; values int, float or str, a float read as its shortest decimal; "
                "RightEye one of 'dark', 'same', 'independent'); a bad name or value raises "
                "ValueError. `scale` K (a whole number >= 1) makes the network of those parameters K "
                "times denser (korvel.scaled_parameters). `log` names a run log file to write (step "
                "lines and map blocks); None writes none.");
    network.def("__repr__", [](const Network& n) -> std::string {
        const NetworkState& state = n.State();
        const std::string origin = state.seed ? "seed=" + std::to_string(*state.seed) : std::string("loaded");
        const bool busy = state.training && state.trainer != std::this_thread::get_id();
        return "<korvel.Network " + origin + (busy ? " training" : " step=" + std::to_string(n.Net().StepCount)) +
               ">";
    });
    network.def_property_readonly(
        "parameters", [](const Network& n) { return ParametersDict(n.State().run.CurrentParameters()); },
        "The network's parameters as a dict {name: value} (a new dict each time; changing it "
        "changes nothing), each number the shortest decimal that reads back to the stored value "
        "(0.9, not 0.8999999761581421), as in params.toml and the metrics JSON.");
    network.def_property_readonly(
        "seed", [](const Network& n) -> py::object { return n.State().seed ? py::cast(*n.State().seed) : py::none(); },
        "The seed the network was constructed from; None for a loaded network.");
    network.def_property_readonly(
        "step",
        [](const Network& n) {
            n.CheckIdle(true);
            return n.Net().StepCount;
        },
        "Training iterations done so far.");
    network.def(
        "save",
        [](Network& n, const py::object& pathObject) {
            n.CheckIdle(false);
            const std::string path = PathFrom(pathObject, "path");
            std::string error;
            bool saved = false;
            Compute(n.State().run, [&] { saved = n.State().run.Save(path, error); });
            if (!saved)
                RaiseOSError(error);
        },
        py::arg("path"),
        "Writes the network, its generator state and first map to a snapshot file at `path` "
        "(replaced whole, never left half-written). Raises OSError when it cannot be written.");
    network.def("train", &Train, py::arg("steps"), py::arg("progress") = py::none(),
                "train(steps, progress=None) -> int\n\n"
                "Trains up to `steps` iterations, each on a new random spot, and returns how many "
                "ran (fewer only at the largest step count). Computes with the GIL released; "
                "calls progress(step) after every iteration with the GIL held. Between iterations "
                "it checks for pending signals: Ctrl+C stops it after the current iteration and "
                "raises KeyboardInterrupt, the network whole at its step. An exception from "
                "`progress` stops it the same way. Installs no signal handler.");
    network.def("present", &Present, py::arg("row"), py::arg("col"), py::arg("angle"),
                "Paints the oriented spot centred on retina cell (row, col), any centre on the "
                "retina or off it, at `angle` radians on the left retina. A non-finite angle "
                "raises ValueError.");
    network.def(
        "present_random", [](Network& n) { Step(n, &Run::PresentRandomInput); },
        "Draws a random spot from the network's generator (angle, row, column) and paints it.");
    network.def(
        "settle", [](Network& n) { Step(n, &Run::Settle); },
        "Settles the sheet's activity on the input that lies on the retinas.");
    network.def(
        "learn", [](Network& n) { Step(n, &Run::Learn); },
        "One learning step of every weight from the current activity; the step count stays.");
    network.def(
        "iterate",
        [](Network& n) {
            n.CheckIdle(false);
            if (!n.State().run.CanIterate())
                throw py::value_error("the step count is at its largest value, 2147483647");
            Step(n, &Run::Iterate);
        },
        "One training iteration on the input that lies on the retinas: settle, learn, step + 1.");
    network.def("measure", &Measure,
                "Measures the maps of the units 18 ... 53 (36 x 36, rows then columns) and returns "
                "a dict: 'step', 'margin'; arrays 'spot_angle' (radians, float32), "
                "'spot_responsive'; 'grating_preference' (radians in [0, pi)), "
                "'grating_selectivity', 'grating_period', 'grating_responsive'; the left "
                "receptive fields' 'rf_centre_row', 'rf_centre_col', 'rf_axis', 'rf_elongation'; "
                "'ocular_dominance' ((R - L) / (R + L) of the afferent responses to test spots on "
                "each eye, in [-1, 1]); the statistics 'spot' and 'gratings' (dicts with 'histogram', "
                "'smoothness_deg', 'pinwheels', 'hypercolumn_units', 'pinwheel_density', "
                "'unresponsive', 'orientation_bias', and 'mean_selectivity' and 'weak_fraction' for "
                "gratings) and 'ocular' ('mean', 'sd': the "
                "metrics JSON's 'ocular_dominance'), named as in the metrics JSON; "
                "'right_eye_has_seen', False while the right eye has never seen an input (then the "
                "ocular dominance only echoes the initial weights); 'wiring' (the lateral weights by "
                "the preference difference of the units they join: 'excitatory' and 'inhibitory' with "
                "'mean_difference_deg' and 'histogram', 9 fractions of 10 degrees; 'negative_weights'; "
                "'ocular' by ocular dominance where both eyes have seen) and, where both eyes have "
                "seen, 'geometry' ('crossing_mean_deg', 'crossing_histogram', 'crossing_units', "
                "'ocular_dominance_period_units'); 'sheet_grating_preference' and "
                "'sheet_grating_selectivity', CortexSize x CortexSize arrays of every unit of the sheet. The spot map's block goes "
                "to the run log; the left retina is left holding the last test spot.");

    const auto viewProperty = [&](const char* name, auto view, const char* doc) {
        network.def_property_readonly(
            name,
            [view](const Network& n) {
                n.CheckIdle(true);
                return view(n);
            },
            doc);
    };
    const auto sheetProperty = [&](const char* name, korvel::Sheet KORVEL::*sheet, const char* doc) {
        viewProperty(
            name,
            [sheet](const Network& n) {
                korvel::Sheet& cells = n.Net().*sheet;
                return View(n, Of::Sheets, cells.Data(), {cells.Rows(), cells.Cols()});
            },
            doc);
    };
    sheetProperty("retina_left", &KORVEL::RetinaLeft,
                  "The left retina (rows, cols: 24, 24 by default), float32: a writable view on the "
                  "network's memory.");
    sheetProperty("retina_right", &KORVEL::RetinaRight,
                  "The right retina, shaped as retina_left, float32: a writable view on the network's memory.");
    sheetProperty("activity", &KORVEL::Activity,
                  "The sheet's activity (rows, cols: 72, 72 by default), float32: a writable view on the "
                  "network's memory.");
    sheetProperty("prev_activity", &KORVEL::PrevActivity,
                  "The previous settling pass's activity, shaped as activity, float32: a writable view.");
    const auto weightProperty = [&](const char* name, WindowWeights KORVEL::*weights, const char* doc) {
        viewProperty(
            name,
            [weights](const Network& n) {
                WindowWeights& store = n.Net().*weights;
                return View(n, Of::Weights, store.Data(), {static_cast<py::ssize_t>(store.Count())});
            },
            doc);
    };
    weightProperty("aff_left", &KORVEL::AffLeft,
                   "Every left afferent weight, float32, 1-D: a writable view on the network's memory. "
                   "Units in row-major order, each unit's window (afferent_window) row after row; "
                   "window_start(row, col, 'aff_left') is where a unit's window starts.");
    weightProperty("aff_right", &KORVEL::AffRight,
                   "Every right afferent weight, float32, 1-D, laid out as aff_left: a writable view.");
    weightProperty("lateral", &KORVEL::Lateral,
                   "Every lateral weight, float32, 1-D, laid out as aff_left with the lateral windows "
                   "(lateral_window): a writable view. Each window holds the excitatory weights in the "
                   "unit's core (within ExcRadius rows and columns) and the inhibitory ones around it.");
    network.def("afferent_window", &AfferentWindow, py::arg("row"), py::arg("col"), py::arg("eye") = "left",
                "afferent_window(row, col, eye='left') -> (view, (first_row, first_col))\n\n"
                "Unit (row, col)'s afferent weight window of `eye` ('left' or 'right'): the retina "
                "cells within AffRadius rows and columns of the unit's centre (13 x 13 by default), "
                "clipped at the retina's edge, as a writable view of aff_left or aff_right, with the "
                "retina row and column of its first cell. Coordinates off the sheet raise IndexError.");
    network.def("lateral_window", &LateralWindow, py::arg("row"), py::arg("col"),
                "lateral_window(row, col) -> (view, (first_row, first_col))\n\n"
                "Unit (row, col)'s lateral weight window: the units within InhRadius rows and columns "
                "(15 x 15 by default), clipped at the sheet's edge, as a writable view of lateral "
                "(excitatory weights in the core, inhibitory ones around it), with the sheet row and "
                "column of its first cell. Coordinates off the sheet raise IndexError.");
    network.def("window_start", &WindowStart, py::arg("row"), py::arg("col"), py::arg("weights"),
                "window_start(row, col, weights) -> int\n\n"
                "Index in the flat view `weights` ('aff_left', 'aff_right' or 'lateral') of unit "
                "(row, col)'s first weight; its window follows, row after row, as many weights as "
                "afferent_window or lateral_window holds. Coordinates off the sheet raise IndexError.");
    network.def_property(
        "threads", [](const Network&) { return ComputeThreads(); },
        [](const Network&, long long threads) { SetThreads(threads); },
        "Compute threads of every network in the process (they are shared); results do not "
        "depend on it. Default: the machine's cores.");

    m.def(
        "scaled_parameters",
        [](const py::object& params, const py::object& k) { return ParametersDict(ParametersSet(params, k)); },
        py::arg("params") = py::none(), py::arg("k") = 1,
        "scaled_parameters(params=None, k=1)\n\n"
        "The parameters of the network of `params` (a dict over the defaults, as Network takes it) "
        "made k times denser: CortexSize, RetinaSize, MapMargin, the radii and the spot sigmas "
        "times k, AfferentRateStart, AfferentRateSlope, ExcRateStart, ExcRateSlope and "
        "InhRateValue divided by k*k, as a dict like Network.parameters. Not checked as a set: "
        "Network refuses what the model cannot run.");
    m.def("load", &LoadNetwork, py::arg("path"), py::arg("log") = py::none(),
          "load(path, log=None) -> Network\n\n"
          "A network from a snapshot file (.save, korvel-train --save), generator state and "
          "first map included. A damaged or foreign file raises ValueError naming what is "
          "wrong; a file that cannot be read raises OSError.");
}
