# korvel-sweep end to end: a tiny sweep through the pool, its resume, and its refusals.
# KORVEL_BUILD_DIR holds korvel-train, korvel-summary and korvel-sweep.
import csv
import json
import os
import signal
import statistics
import subprocess
import time

import pytest

BUILD_DIR = os.environ.get("KORVEL_BUILD_DIR", "")
SWEEP = os.path.join(BUILD_DIR, "korvel-sweep")
TRAIN = os.path.join(BUILD_DIR, "korvel-train")


def sweep(*args, **kwargs):
    return subprocess.run([SWEEP, *args], capture_output=True, text=True, **kwargs)


def closing(run_dir):
    with open(os.path.join(run_dir, "metrics.json")) as file:
        document = json.load(file)
    return document["seed"], document["parameters"], document["measurements"][-1]


# Four runs, two at once: the table written out by hand, each run's seed and parameter, one
# run equal to the same settings run directly, and the group means computed here.
def test_pool_runs_every_row_and_summarises_by_group(tmp_path):
    study = tmp_path / "study"
    result = sweep("--dir", str(study), "--steps", "2", "--seeds", "3-4", "--jobs", "2", "--threads", "1",
                   "GammaInh=0.7,0.9")
    assert result.returncode == 0, result.stderr
    assert (study / "sweep.csv").read_text() == "seed,GammaInh\n3,0.7\n4,0.7\n3,0.9\n4,0.9\n"
    expected = [(3, 0.7), (4, 0.7), (3, 0.9), (4, 0.9)]
    for row, (seed, gamma) in enumerate(expected, 1):
        found_seed, parameters, last = closing(study / ("run-%d" % row))
        assert (found_seed, parameters["GammaInh"], last["step"]) == (seed, gamma, 2)

    direct = tmp_path / "direct"
    subprocess.run([TRAIN, "--seed", "4", "--set", "GammaInh=0.9", "--steps", "2", "--dir", str(direct),
                    "--unit-table"], check=True, capture_output=True)
    assert (direct / "units.csv").read_bytes() == (study / "run-4" / "units.csv").read_bytes()

    groups = list(csv.DictReader(open(study / "summary.csv")))
    assert [(g["GammaInh"], g["count"]) for g in groups] == [("0.7", "2"), ("0.9", "2")]
    for group, rows in zip(groups, [(1, 2), (3, 4)]):
        values = [closing(study / ("run-%d" % r))[2]["gratings"]["smoothness_deg"] for r in rows]
        assert float(group["gratings_smoothness_deg_mean"]) == pytest.approx(statistics.mean(values), rel=1e-12)
        assert float(group["gratings_smoothness_deg_sd"]) == pytest.approx(statistics.stdev(values), rel=1e-9)
    assert len(list(csv.DictReader(open(study / "runs.csv")))) == 4
    assert sorted(os.listdir(study / "summary")) == ["GammaInh.png", "grating-maps.png"]


# A rerun skips what finished and runs what did not: run-1 complete is left alone (its files
# keep their times), run-2 without its unit table runs again, and a stray file is no matter.
def test_rerun_skips_finished_runs(tmp_path):
    study = tmp_path / "study"
    args = ("--dir", str(study), "--steps", "2", "--seeds", "1-2", "--jobs", "1", "--threads", "1")
    assert sweep(*args).returncode == 0
    kept = os.stat(study / "run-1" / "metrics.json").st_mtime_ns
    (study / "run-2" / "units.csv").unlink()
    (study / "run-2" / "run-2.err").write_text("stray\n")
    result = sweep(*args)
    assert result.returncode == 0, result.stderr
    assert "2 runs, 1 finished before, 1 to run" in result.stderr
    assert os.stat(study / "run-1" / "metrics.json").st_mtime_ns == kept
    assert (study / "run-2" / "units.csv").exists()


# SIGINT stops the pool (status 130, the run in progress closes early); the rerun continues,
# leaving the runs that had finished as they were.
def test_interrupted_sweep_continues(tmp_path):
    study = tmp_path / "study"
    args = [SWEEP, "--dir", str(study), "--steps", "150", "--seeds", "1-3", "--jobs", "1", "--threads", "1"]
    process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 120
    while not (study / "run-1" / "units.csv").exists() and time.monotonic() < deadline:
        time.sleep(0.05)
    time.sleep(0.3)  # run-2 under way
    process.send_signal(signal.SIGINT)
    assert process.wait(timeout=120) == 130
    finished = os.stat(study / "run-1" / "metrics.json").st_mtime_ns
    assert not (study / "run-3").exists()
    result = subprocess.run(args, capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    assert "3 runs, 1 finished before, 2 to run" in result.stderr
    assert os.stat(study / "run-1" / "metrics.json").st_mtime_ns == finished
    assert all(closing(study / ("run-%d" % r))[2]["step"] == 150 for r in (1, 2, 3))


# Bad names, values and levels are refused with status 2 and the reason; nothing is written.
@pytest.mark.parametrize("args, reason", [
    (["Nope=1"], "unknown parameter"),
    (["GammaInh=abc"], "GammaInh"),
    (["SettlePasses=8-2"], "backwards"),
    (["GammaInh=0.5:0.1:0.1"], "A <= B"),
    (["GammaInh=0.5:0.9"], "A:B:STEP"),
    (["GammaInh=0.5,,0.9"], "empty level"),
    (["GammaInh"], "NAME=LEVELS"),
    (["GammaInh=0.5", "GammaInh=0.7"], "twice"),
    (["--seeds", "x"], "seed"),
    (["--seeds", "2-1"], "backwards"),
    (["--steps", "-1"], "--steps"),
])
def test_refusals_write_nothing(tmp_path, args, reason):
    study = tmp_path / "study"
    steps = [] if "--steps" in args else ["--steps", "2"]
    result = sweep("--dir", str(study), *steps, *args)
    assert result.returncode == 2
    assert reason in result.stderr
    assert not study.exists()


# A directory holding another sweep's table is refused, and keeps it.
def test_other_table_is_refused(tmp_path):
    study = tmp_path / "study"
    study.mkdir()
    (study / "sweep.csv").write_text("seed,GammaInh\n1,0.5\n")
    result = sweep("--dir", str(study), "--steps", "2", "GammaInh=0.7")
    assert result.returncode == 2 and "another sweep" in result.stderr
    assert (study / "sweep.csv").read_text() == "seed,GammaInh\n1,0.5\n"


# korvel-summary --groups flags a group by the means of its runs' orientation bias and weak
# fraction: two runs at bias 0.4 and 0.7 (mean 0.55) are biased, at 0.4 and 0.5 not; a mean
# weak fraction over one half is a collapsed map.
@pytest.mark.parametrize("spot_bias, grating_bias, weak, flags", [
    ((0.4, 0.5), (0.1, 0.2), (0.2, 0.3), ""),
    ((0.4, 0.7), (0.6, 0.6), (0.2, 0.3), "spot biased; gratings biased"),
    ((0.1, 0.1), (0.1, 0.1), (0.4, 0.7), "gratings collapsed"),
])
def test_summary_flags_biased_and_collapsed_maps(tmp_path, spot_bias, grating_bias, weak, flags):
    runs = []
    for seed in (1, 2):
        run = tmp_path / ("run-%d" % seed)
        run.mkdir()
        closing = {"step": 2, "smoothness_deg": 1.0, "orientation_bias": spot_bias[seed - 1],
                   "gratings": {"orientation_bias": grating_bias[seed - 1], "weak_fraction": weak[seed - 1]}}
        (run / "metrics.json").write_text(json.dumps({"seed": seed, "measurements": [closing]}))
        runs.append(str(run))
    summary = os.path.join(BUILD_DIR, "korvel-summary")
    subprocess.run([summary, "--output", str(tmp_path / "r.csv"), "--groups", str(tmp_path / "g.csv")] + runs,
                   check=True)
    (group,) = list(csv.DictReader(open(tmp_path / "g.csv")))
    assert float(group["spot_orientation_bias_mean"]) == pytest.approx(sum(spot_bias) / 2)
    assert float(group["gratings_weak_fraction_mean"]) == pytest.approx(sum(weak) / 2)
    assert group["flags"] == flags
