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


def in_core(r, c, k, l):
    return abs(k - r) <= EXC_RADIUS and abs(l - c) <= EXC_RADIUS


def lateral_expected(net, r, c):
    """Unit (r, c)'s lateral window: lat_exc in the core, lat_inh elsewhere."""
    (r0, r1), (c0, c1) = lat_range(r), lat_range(c)
    k = np.arange(r0, r1 + 1)[:, None]
    l = np.arange(c0, c1 + 1)[None, :]
    core = (np.abs(k - r) <= EXC_RADIUS) & (np.abs(l - c) <= EXC_RADIUS)
    return np.where(core, net.lat_exc[r, c, r0:r1 + 1, c0:c1 + 1], net.lat_inh[r, c, r0:r1 + 1, c0:c1 + 1])


def weight_dump(net):
    """The network's weights in the layout of korvel-train --dump-weights, from the views."""
    aff_left, aff_right = net.aff_left, net.aff_right
    parts = []
    for r in range(N):
        ar0, ar1 = aff_range(r)
        for c in range(N):
            ac0, ac1 = aff_range(c)
            parts.append(aff_left[r, c, ar0:ar1 + 1, ac0:ac1 + 1].ravel())
            parts.append(aff_right[r, c, ar0:ar1 + 1, ac0:ac1 + 1].ravel())
            parts.append(lateral_expected(net, r, c).ravel())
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
