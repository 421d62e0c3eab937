# What the module's tests share: the sheet's geometry written out from the model's
# definitions (not read from the module), the trainer's weight dump layout built from the
# views, and the programs and folders ctest passes in the environment.
import os
import subprocess
import sys

import numpy as np
import pytest

N, R = 72, 24                    # cortex and retina sides
AFF_RADIUS, EXC_RADIUS, INH_RADIUS = 6, 3, 7
SNAPSHOT_WEIGHTS_OFFSET = 46140  # where a snapshot's weights start
DUMP_FLOATS = 656100 * 2 + 1048576

TRAINER = os.environ.get("KORVEL_TRAIN", "")
BUILD_DIR = os.environ.get("KORVEL_BUILD_DIR", "")
EXAMPLES = os.environ.get("KORVEL_EXAMPLES", "")


def aff_range(x):
    """Inclusive first and last retina row (column) of unit row (column) x's afferent window."""
    centre = x * R // N
    return max(centre - AFF_RADIUS, 0), min(centre + AFF_RADIUS, R - 1)


def lat_range(x):
    """Inclusive first and last cortex row (column) of unit row (column) x's lateral window."""
    return max(x - INH_RADIUS, 0), min(x + INH_RADIUS, N - 1)


def window_starts(side, span):
    """side x side array: where each unit's window starts in a flat weight view, the units
    in row-major order and each window span(row) x span(col) cells, row after row."""
    sizes = np.array([[(span(r)[1] - span(r)[0] + 1) * (span(c)[1] - span(c)[0] + 1) for c in range(side)]
                      for r in range(side)])
    return np.concatenate([[0], np.cumsum(sizes)[:-1]]).reshape(side, side)


AFF_STARTS = window_starts(N, aff_range)
LAT_STARTS = window_starts(N, lat_range)
# Of each flat view: (where its windows start, the window bounds along each axis).
LAYOUT = {"aff_left": (AFF_STARTS, aff_range), "aff_right": (AFF_STARTS, aff_range),
          "lateral": (LAT_STARTS, lat_range)}


def unit_window(flat, name, r, c):
    """Unit (r, c)'s window cut out of the flat view `flat` named `name`, as laid out above."""
    starts, span = LAYOUT[name]
    (r0, r1), (c0, c1) = span(r), span(c)
    rows, cols = r1 - r0 + 1, c1 - c0 + 1
    return flat[starts[r, c]:starts[r, c] + rows * cols].reshape(rows, cols)


def weight_dump(net):
    """The network's weights in the layout of korvel-train --dump-weights, from the views."""
    views = {name: getattr(net, name) for name in LAYOUT}
    parts = [unit_window(views[name], name, r, c).ravel() for r in range(N) for c in range(N)
             for name in ("aff_left", "aff_right", "lateral")]
    weights = np.concatenate(parts)
    assert weights.size == DUMP_FLOATS
    return weights.astype("<f4").tobytes()


def run_python(code, cwd, env_extra=None, **kwargs):
    """Runs `code` in a new /usr/bin/python3 with this environment; returns the CompletedProcess."""
    env = dict(os.environ)
    env.update(env_extra or {})
    return subprocess.run(["/usr/bin/python3", "-c", code], cwd=cwd, env=env, capture_output=True, text=True,
                          **kwargs)


@pytest.fixture(scope="module")
def korvel_module():
    import korvel
    return korvel
