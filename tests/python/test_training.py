# Training from Python: the same bytes as korvel-train (weights, snapshot, run log, maps),
# the single steps of an iteration, and Ctrl+C between iterations.
import csv
import json
import math
import os
import signal
import subprocess
import sys

import numpy as np
import pytest

from conftest import TRAINER, run_python, weight_dump

SEED, STEPS = 1, 20


@pytest.fixture(scope="module")
def trainer_run(tmp_path_factory):
    """korvel-train --seed 1 --steps 20 with its weight dump, snapshot, unit table, metrics and log."""
    out = tmp_path_factory.mktemp("trainer")
    done = subprocess.run([TRAINER, "--seed", str(SEED), "--steps", str(STEPS), "--threads", "2", "--dir", str(out),
                           "--dump-weights", str(out / "weights.bin"), "--save", str(out / "net.korvel"),
                           "--unit-table", str(out / "units.csv"), "--metrics", str(out / "metrics.json")],
                          capture_output=True, text=True, check=True)
    return out, done.stdout


@pytest.fixture(scope="module")
def trained(korvel_module, tmp_path_factory):
    """The same run from Python, with its own run log, measured and saved after training."""
    out = tmp_path_factory.mktemp("python")
    net = korvel_module.Network(seed=SEED, log=out / "log")
    assert net.train(STEPS) == STEPS
    measured = net.measure()  # the trainer's closing map, before it saves
    net.save(out / "net.korvel")
    return net, measured, out


def test_weights_equal_the_trainers_dump(trainer_run, trained):
    out, _ = trainer_run
    net, _, _ = trained
    assert net.step == STEPS
    assert weight_dump(net) == (out / "weights.bin").read_bytes()


def test_snapshot_and_run_log_equal_the_trainers(trainer_run, trained):
    out, _ = trainer_run
    _, _, mine = trained
    assert (mine / "net.korvel").read_bytes() == (out / "net.korvel").read_bytes()
    assert (mine / "log").read_text() == (out / "log").read_text()


def test_maps_and_statistics_equal_the_trainers(trainer_run, trained):
    out, stdout = trainer_run
    _, m, _ = trained
    with open(out / "units.csv", newline="") as f:
        units = list(csv.DictReader(f))
    assert len(units) == 36 * 36
    assert m["step"] == STEPS and m["margin"] == 18
    for i, unit in enumerate(units):
        r, c = divmod(i, 36)
        assert (int(unit["row"]), int(unit["col"])) == (18 + r, 18 + c)
        assert m["spot_angle"][r, c] == np.float32(float(unit["spot_angle"]))
        assert m["spot_responsive"][r, c] == (unit["spot_responsive"] == "1")
        assert m["grating_period"][r, c] == int(unit["grating_period"])
        for key in ("grating_preference", "grating_selectivity", "rf_centre_row", "rf_centre_col", "rf_axis",
                    "rf_elongation", "ocular_dominance"):
            assert m[key][r, c] == pytest.approx(float(unit[key]), rel=1e-8, abs=1e-12), key
    metrics = [line.split() for line in stdout.splitlines() if line.startswith("metrics step 20 ")]
    assert len(metrics) == 1
    fields = dict(zip(metrics[0][1::2], metrics[0][2::2]))
    assert f"{m['spot']['smoothness_deg']:.3f}" == fields["smoothness_deg"]
    assert m["spot"]["pinwheels"] == int(fields["pinwheels"])
    assert m["spot"]["unresponsive"] == int(fields["unresponsive"])
    assert m["spot"]["histogram"].sum() == 36 * 36
    # The sheet's grating measurement holds the map's in its middle.
    assert m["sheet_grating_preference"].shape == (72, 72)
    np.testing.assert_array_equal(m["sheet_grating_preference"][18:54, 18:54], m["grating_preference"])
    np.testing.assert_array_equal(m["sheet_grating_selectivity"][18:54, 18:54], m["grating_selectivity"])
    # The histogram counts the spot angles' test-angle indices, computed here.
    k = np.rint(m["spot_angle"] / (np.pi / 24)).astype(int)
    np.testing.assert_array_equal(m["spot"]["histogram"], np.bincount(k.ravel(), minlength=24))


def as_json(value):
    """A statistic as the metrics JSON writes it: arrays as lists, nan as None."""
    if isinstance(value, dict):
        return {key: as_json(v) for key, v in value.items()}
    if isinstance(value, np.ndarray):
        return value.tolist()
    return None if isinstance(value, float) and math.isnan(value) else value


def test_statistics_have_the_names_and_values_of_the_metrics_json(trainer_run, trained):
    out, stdout = trainer_run
    _, m, _ = trained
    with open(out / "metrics.json") as f:
        closing = json.load(f)["measurements"][-1]
    assert closing["step"] == m["step"]
    assert as_json(m["spot"]) == closing["spot"]
    assert as_json(m["gratings"]) == closing["gratings"]
    assert as_json(m["ocular"]) == closing["ocular_dominance"]
    assert as_json(m["wiring"]) == closing["wiring"]
    assert "geometry" not in m and "geometry" not in closing  # the right eye is dark
    assert m["right_eye_has_seen"] is False and closing["right_eye_has_seen"] is False
    # The spot line on stdout: its names are the dict's keys.
    spot = [line.split() for line in stdout.splitlines() if line.startswith(f"spot step {STEPS} ")]
    assert len(spot) == 1
    fields = dict(zip(spot[0][1::2], spot[0][2::2]))
    assert set(fields) == {"step"} | {key for key in m["spot"] if key != "histogram"}


def test_a_loaded_network_goes_on_as_the_saved_one(korvel_module, trained):
    net, _, mine = trained
    loaded = korvel_module.load(mine / "net.korvel")
    assert loaded.seed is None and loaded.step == STEPS
    assert (repr(net), repr(loaded)) == ("<korvel.Network seed=1 step=20>", "<korvel.Network loaded step=20>")
    fresh = korvel_module.Network(seed=SEED)
    fresh.train(STEPS + 2)
    loaded.train(2)
    assert weight_dump(loaded) == weight_dump(fresh)


STEP_BY_STEP = [
    ("present_random, iterate", ["present_random", "iterate"], 1),
    ("present_random, settle, learn", ["present_random", "settle", "learn"], 0),
]


@pytest.mark.parametrize("what,calls,step", STEP_BY_STEP, ids=[c[0] for c in STEP_BY_STEP])
def test_the_steps_of_an_iteration_one_by_one_train_as_train_does(korvel_module, what, calls, step):
    one = korvel_module.Network(seed=2)
    one.train(1)
    steps = korvel_module.Network(seed=2)
    for call in calls:
        getattr(steps, call)()
    assert steps.step == step
    assert weight_dump(steps) == weight_dump(one)
    np.testing.assert_array_equal(steps.activity, one.activity)


def test_progress_sees_every_step(korvel_module):
    net = korvel_module.Network(seed=9)
    seen = []
    net.train(4, progress=lambda step: seen.append((step, net.step)))
    assert seen == [(1, 1), (2, 2), (3, 3), (4, 4)]
    with pytest.raises(ZeroDivisionError):
        net.train(10, progress=lambda step: 1 / (step - 6))
    assert net.step == 6, "an exception in progress stops training after that iteration"


INTERRUPTED = r"""
import os, signal, sys, korvel
handler = signal.getsignal(signal.SIGINT)
net = korvel.Network(seed=1)
def progress(step):
    if step == 3:
        os.kill(os.getpid(), signal.SIGINT)
try:
    net.train(100000, progress)
    print("not interrupted")
except KeyboardInterrupt:
    print("interrupted", net.step, signal.getsignal(signal.SIGINT) is handler)
net.train(2)
net.save(sys.argv[1] if len(sys.argv) > 1 else "after.korvel")
print("saved", net.step)
"""


def test_ctrl_c_stops_after_the_current_iteration_and_leaves_the_network_whole(korvel_module, tmp_path):
    done = run_python(INTERRUPTED, tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split("\n")[:2] == ["interrupted 3 True", "saved 5"]
    uninterrupted = korvel_module.Network(seed=1)
    uninterrupted.train(5)
    uninterrupted.save(tmp_path / "uninterrupted.korvel")
    assert (tmp_path / "after.korvel").read_bytes() == (tmp_path / "uninterrupted.korvel").read_bytes()


def test_ctrl_c_from_outside_interrupts_a_long_training(tmp_path):
    code = ("import korvel\n"
            "net = korvel.Network(seed=1)\n"
            "def progress(step):\n"
            "    if step == 1:\n"
            "        print('training', flush=True)\n"
            "try:\n"
            "    net.train(2000000000, progress)\n"
            "except KeyboardInterrupt:\n"
            "    print('interrupted', net.step > 0, flush=True)\n")
    child = subprocess.Popen(["/usr/bin/python3", "-c", code], cwd=tmp_path, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "training\n"
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=300)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert child.returncode == 0, err
    assert out == "interrupted True\n"


def test_version_is_the_projects_one(korvel_module):
    import pathlib
    import re
    top = (pathlib.Path(__file__).resolve().parents[2] / "CMakeLists.txt").read_text()
    declared = re.search(r"project\(korvel VERSION (\S+)", top).group(1)
    assert korvel_module.__version__ == declared
    shown = subprocess.run([TRAINER, "--version"], capture_output=True, text=True, check=True).stdout
    assert shown == f"korvel-train {declared}\n"


# Parameters that leave the weight windows as they are, with both eyes seeing, given to the
# trainer as --set text and to the module as a dict of Python values.
CHANGED = {"GammaInh": 0.7, "UpperThresholdSlope": 0.2, "SettlePasses": 3, "RightEye": "independent"}


def test_parameters_train_as_the_trainers_set(korvel_module, tmp_path):
    settings = [arg for name, value in CHANGED.items() for arg in ("--set", f"{name}={value}")]
    subprocess.run([TRAINER, "--seed", str(SEED), "--steps", "5", "--threads", "2", "--dir", str(tmp_path),
                    "--dump-weights", str(tmp_path / "weights.bin"), "--metrics", str(tmp_path / "metrics.json"),
                    *settings],
                   capture_output=True, text=True, check=True)
    net = korvel_module.Network(seed=SEED, params=CHANGED)
    net.train(5)
    assert weight_dump(net) == (tmp_path / "weights.bin").read_bytes()
    held = net.parameters
    # Each float as its shortest decimal, as the trainer's metrics and params.toml show it.
    assert held["GammaInh"] == 0.7 and np.float32(held["GammaInh"]) == np.float32(0.7)
    assert held["GammaExc"] == 0.9 and held["InhRateValue"] == 0.00025 and held["UpperThresholdSlope"] == 0.2
    assert held["SettlePasses"] == 3 and held["RightEye"] == "independent" and held["SigmaLong"] == 7.5
    with open(tmp_path / "metrics.json") as f:
        metrics = json.load(f)
    assert held == metrics["parameters"]
    assert [type(v) for v in held.values()] == [type(v) for v in metrics["parameters"].values()]
    default = korvel_module.Network(seed=SEED)
    default.train(5)
    assert weight_dump(default) != weight_dump(net)
    assert np.any(net.retina_right != 0)  # the right eye saw its own spot
    # So says the measurement, in Python and in the trainer's JSON.
    assert net.measure()["right_eye_has_seen"] is True
    assert metrics["measurements"][-1]["right_eye_has_seen"] is True


def test_scaled_parameters_make_the_same_network_denser(korvel_module):
    thrice = korvel_module.scaled_parameters({"GammaInh": 0.7}, 3)
    assert list(thrice)[:3] == ["CortexSize", "RetinaSize", "MapMargin"]
    expected = {"CortexSize": 216, "RetinaSize": 72, "MapMargin": 54, "AffRadius": 18, "ExcRadius": 9,
                "InhRadius": 21, "SigmaLong": 22.5, "SigmaShort": 4.5, "GammaInh": 0.7, "GammaExc": 0.9,
                # divided by 9, each rounded once: the doubles as Python divides them, and
                # the float nearest 0.00025f / 9 = 2.7777779905e-05, shortest 2.777778e-05
                "AfferentRateStart": 0.007 / 9, "AfferentRateSlope": 0.0055 / 9, "ExcRateStart": 0.002 / 9,
                "ExcRateSlope": 0.001 / 9, "InhRateValue": 2.777778e-05, "ScheduleScale": 5e-05}
    assert {name: thrice[name] for name in expected} == expected
    # Unscaled, the defaults as a default network records them: no sheet parameters.
    assert "CortexSize" not in korvel_module.scaled_parameters()


def test_another_map_margin_is_the_runs(korvel_module, tmp_path):
    net = korvel_module.Network(seed=SEED, params={"MapMargin": 30})
    assert net.parameters["MapMargin"] == 30
    assert net.measure()["margin"] == 30
    net.save(tmp_path / "net.korvel")
    assert korvel_module.load(tmp_path / "net.korvel").parameters["MapMargin"] == 30
