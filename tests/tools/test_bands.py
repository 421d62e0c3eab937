# korvel-bands: the bands of maps whose spectra are known, and its agreement with the
# trainer's own hypercolumn size. KORVEL_BUILD_DIR holds korvel-train and korvel-bands.
import csv
import io
import json
import math
import os
import subprocess

import pytest

BUILD_DIR = os.environ.get("KORVEL_BUILD_DIR", "")
BANDS = os.path.join(BUILD_DIR, "korvel-bands")
TRAIN = os.path.join(BUILD_DIR, "korvel-train")


def bands(*args):
    return subprocess.run(["/usr/bin/python3", BANDS, *args], capture_output=True, text=True)


def write_log(run_dir, angles):
    """A run log whose last map is `angles` (rows of radians), after an older map."""
    os.makedirs(run_dir)
    side = len(angles)
    older = "\n".join(" ".join("0.000" for _ in range(side)) for _ in range(side))
    newest = "\n".join(" ".join("%5.3f" % a for a in row) for row in angles)
    with open(os.path.join(run_dir, "log"), "w") as log:
        log.write("Selectivity testing\n%s\nstep[0] started\nSelectivity testing\n%s\n" % (older, newest))


def rows(result):
    assert result.returncode == 0, result.stderr
    return list(csv.DictReader(io.StringIO(result.stdout)))


# A plane wave of the preference, exp(2i angle) = exp(2 pi i c x / side), has all its power
# in the two rings at |k| = c: its hypercolumn size is side / c units over the whole
# spectrum and within any band that holds c; outside such a band it has no power.
@pytest.mark.parametrize("side,cycles,band,within,beyond", [(36, 4, 9, 1.0, 0.0), (36, 12, 9, 0.0, 0.0),
                                                             (40, 19, 9, 0.0, 1.0)])
def test_a_plane_wave_lies_in_its_band(tmp_path, side, cycles, band, within, beyond):
    angles = [[(math.pi * cycles * x / side) % math.pi for x in range(side)] for _ in range(side)]
    run = tmp_path / "wave"
    write_log(str(run), angles)
    [row] = rows(bands("--cycles", str(band), str(run)))
    assert int(row["side"]) == side
    assert float(row["hypercolumn_units"]) == pytest.approx(side / cycles, rel=2e-3)
    assert float(row["power_within_band"]) == pytest.approx(within, abs=1e-4)
    assert float(row["power_beyond"]) == pytest.approx(beyond, abs=1e-4)
    assert float(row["power_next_band"]) == pytest.approx(1 - within - beyond, abs=2e-4)
    if within:
        assert float(row["hypercolumn_units_within_band"]) == pytest.approx(side / cycles, rel=2e-3)


# The whole-spectrum size from the log is the trainer's own, from its three-decimal angles.
def test_whole_spectrum_agrees_with_the_trainer(tmp_path):
    run = tmp_path / "run"
    trained = subprocess.run([TRAIN, "--seed", "2", "--steps", "30", "--threads", "1", "--dir", str(run), "--metrics"],
                             capture_output=True, text=True)
    assert trained.returncode == 0, trained.stderr
    with open(run / "metrics.json") as file:
        closing = json.load(file)["measurements"][-1]
    [row] = rows(bands(str(run)))
    assert int(row["side"]) == 36
    assert float(row["hypercolumn_units"]) == pytest.approx(closing["spot"]["hypercolumn_units"], rel=2e-3)
    shares = [float(row[name]) for name in ("power_within_band", "power_next_band", "power_beyond")]
    assert sum(shares) == pytest.approx(1.0)


@pytest.mark.parametrize("log,reason", [(None, "No such file"), ("step[0] started\n", "no orientation map"),
                                        ("Selectivity testing\n0.1 0.2\n0.3\n", "no orientation map")])
def test_a_run_without_a_map_is_refused(tmp_path, log, reason):
    run = tmp_path / "bad"
    run.mkdir()
    if log is not None:
        (run / "log").write_text(log)
    result = bands(str(run))
    assert result.returncode == 1
    assert reason in result.stderr
    assert result.stdout == ""
