# The two example scripts run (short, with matplotlib's Agg backend) and write their
# pictures as PNG files of the size they ask for.
import os
import struct
import subprocess

import pytest

from conftest import EXAMPLES

PNG_MAGIC = b"\x89PNG\r\n\x1a\n"

SCRIPTS = [
    ("receptive_fields.py", ["--steps", "30"], {"receptive-fields.png": (640, 640), "orientation-map.png": (400, 400)}),
    ("statistic_sweep.py", ["--values", "0.7", "0.9", "--steps", "10"], {"statistic-sweep.png": (480, 480)}),
]


@pytest.mark.parametrize("script,arguments,pictures", SCRIPTS, ids=[s[0] for s in SCRIPTS])
def test_example_writes_its_pictures(tmp_path, script, arguments, pictures):
    env = dict(os.environ, MPLBACKEND="Agg")
    done = subprocess.run(["/usr/bin/python3", os.path.join(EXAMPLES, script), *arguments, "--out", str(tmp_path)],
                          cwd=tmp_path, env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    for name, size in pictures.items():
        data = (tmp_path / name).read_bytes()
        assert data[:8] == PNG_MAGIC, name
        assert struct.unpack(">II", data[16:24]) == size, name
