# The network's state as NumPy views: shapes and types, no copy in either direction, the
# weight windows and their origins, zeros outside them, and views that outlive their
# Network object.
import gc
import struct

import numpy as np
import pytest

from conftest import (N, R, SNAPSHOT_WEIGHTS_OFFSET, aff_range, lat_range, lateral_expected)


@pytest.fixture(scope="module")
def net(korvel_module):
    return korvel_module.Network(seed=3)


VIEWS = [
    ("retina_left", (R, R)),
    ("retina_right", (R, R)),
    ("activity", (N, N)),
    ("prev_activity", (N, N)),
    ("aff_left", (N, N, R, R)),
    ("aff_right", (N, N, R, R)),
    ("lat_exc", (N, N, N, N)),
    ("lat_inh", (N, N, N, N)),
]


@pytest.mark.parametrize("name,shape", VIEWS)
def test_view_shape_type_and_no_copy(net, name, shape):
    view = getattr(net, name)
    assert view.shape == shape
    assert view.dtype == np.float32
    assert view.flags.c_contiguous and view.flags.writeable
    assert not view.flags.owndata, "a view on the network's memory, not a copy"
    assert np.shares_memory(view, getattr(net, name)), "every access views the same memory"


def test_views_of_different_arrays_do_not_overlap(net):
    views = [getattr(net, name) for name, _ in VIEWS]
    for i, a in enumerate(views):
        for b in views[i + 1:]:
            assert not np.shares_memory(a, b)


def test_a_weight_written_through_a_view_is_what_the_model_saves(net, tmp_path):
    # Unit (0, 0)'s afferent window starts at retina cell (0, 0): its first weight is the
    # snapshot's first weight.
    aff = net.aff_left
    kept = float(aff[0, 0, 0, 0])
    aff[0, 0, 0, 0] = 123.5
    path = tmp_path / "net.korvel"
    try:
        net.save(path)
    finally:
        aff[0, 0, 0, 0] = kept
    data = path.read_bytes()
    assert struct.unpack_from("<f", data, SNAPSHOT_WEIGHTS_OFFSET)[0] == 123.5


def test_a_retina_written_through_a_view_is_what_the_sheet_settles_on(net):
    net.present(12, 12, 0.7)
    net.settle()
    assert net.activity.max() > 0, "a spot in the middle of the retina makes some unit respond"
    net.retina_left[:] = 0
    net.settle()
    assert not net.activity.any(), "no input, no response"


SPOTS = [(12, 12, 0.0), (0, 23, 1.2), (30, -5, 2.9), (-1000, 5, 0.3), (5, 17, 3.14159)]


@pytest.mark.parametrize("row,col,angle", SPOTS)
def test_a_presented_spot_is_seen_through_a_view_taken_before(net, row, col, angle):
    retina = net.retina_left
    net.present(row, col, angle)
    # The spot, computed here: long width 7.5 along the angle, short width 1.5 across.
    angle = float(np.float32(angle))  # the model paints at the angle held as a float
    i = np.arange(R)[:, None] - row
    j = np.arange(R)[None, :] - col
    u = (i * np.cos(angle) - j * np.sin(angle)) / 7.5
    v = (i * np.sin(angle) + j * np.cos(angle)) / 1.5
    np.testing.assert_allclose(retina, np.exp(-u * u - v * v), rtol=1e-5, atol=1e-7)
    if 0 <= row < R and 0 <= col < R:
        assert retina[row, col] == 1.0


UNITS = [(0, 0), (36, 36), (71, 71), (5, 70), (20, 20), (70, 3)]


@pytest.mark.parametrize("row,col", UNITS)
@pytest.mark.parametrize("eye", ["left", "right"])
def test_afferent_window_is_a_view_at_its_origin(net, row, col, eye):
    window, origin = net.afferent_window(row, col, eye)
    (r0, r1), (c0, c1) = aff_range(row), aff_range(col)
    assert origin == (r0, c0)
    assert window.shape == (r1 - r0 + 1, c1 - c0 + 1)
    weights = net.aff_left if eye == "left" else net.aff_right
    assert np.shares_memory(window, weights)
    np.testing.assert_array_equal(window, weights[row, col, r0:r1 + 1, c0:c1 + 1])
    kept = window[0, 0].copy()
    window[0, 0] = -7.0
    assert weights[row, col, r0, c0] == -7.0
    window[0, 0] = kept


@pytest.mark.parametrize("row,col", UNITS)
def test_lateral_window_combines_the_core_and_the_ring_in_a_copy(net, row, col):
    window, origin = net.lateral_window(row, col)
    (r0, r1), (c0, c1) = lat_range(row), lat_range(col)
    assert origin == (r0, c0)
    assert window.dtype == np.float32
    np.testing.assert_array_equal(window, lateral_expected(net, row, col))
    assert not np.shares_memory(window, net.lat_exc) and not np.shares_memory(window, net.lat_inh)


@pytest.mark.parametrize("row,col", UNITS)
def test_weights_outside_the_windows_are_zero(net, row, col):
    (ar0, ar1), (ac0, ac1) = aff_range(row), aff_range(col)
    for weights in (net.aff_left, net.aff_right):
        outside = weights[row, col].copy()
        assert outside[ar0:ar1 + 1, ac0:ac1 + 1].any()
        outside[ar0:ar1 + 1, ac0:ac1 + 1] = 0
        assert not outside.any()
    (lr0, lr1), (lc0, lc1) = lat_range(row), lat_range(col)
    k = np.arange(N)[:, None]
    l = np.arange(N)[None, :]
    in_window = (k >= lr0) & (k <= lr1) & (l >= lc0) & (l <= lc1)
    core = (np.abs(k - row) <= 3) & (np.abs(l - col) <= 3)
    assert not net.lat_exc[row, col][~core].any(), "excitation only in the core"
    assert not net.lat_inh[row, col][~in_window | core].any(), "inhibition only in the ring"


def test_views_outlive_their_network_object(korvel_module):
    network = korvel_module.Network(seed=4)
    aff = network.aff_left
    window, _ = network.afferent_window(36, 36)
    expected = aff[36, 36].copy()
    del network
    gc.collect()
    np.testing.assert_array_equal(aff[36, 36], expected)
    window[0, 0] = 2.5
    assert aff[36, 36, 6, 6] == 2.5, "window (36, 36) starts at retina cell (6, 6)"


def test_networks_draw_from_their_own_generators(korvel_module):
    a = korvel_module.Network(seed=5)
    b = korvel_module.Network(seed=6)
    a.present_random()
    b.present_random()
    b.present_random()
    a.present_random()
    alone = korvel_module.Network(seed=5)
    alone.present_random()
    alone.present_random()
    np.testing.assert_array_equal(a.retina_left, alone.retina_left)
    assert not np.array_equal(a.aff_left[30, 30], b.aff_left[30, 30]), "different seeds, different weights"


def _iterate(net, steps):
    for _ in range(steps):
        net.present_random()
        net.iterate()


def test_weights_reach_training_whether_their_view_is_kept_or_dropped(korvel_module):
    # Training keeps a packed copy of the weights while no view of them is open: a write
    # through a view dropped before iterating must still reach it, as with a view kept open.
    kept, dropped = korvel_module.Network(seed=5), korvel_module.Network(seed=5)
    for net in (kept, dropped):
        net.train(1)  # the packed copy exists
    held = kept.aff_left
    held[36, 36, 10:13, 10:13] = 0.5
    view = dropped.aff_left
    view[36, 36, 10:13, 10:13] = 0.5
    del view
    gc.collect()
    _iterate(kept, 2)
    _iterate(dropped, 2)
    for name in ("aff_left", "aff_right", "lat_exc", "lat_inh"):
        assert np.array_equal(getattr(kept, name), getattr(dropped, name)), name


def test_a_view_kept_across_iterations_shows_the_trained_weights(korvel_module):
    with_view, without = korvel_module.Network(seed=6), korvel_module.Network(seed=6)
    held = with_view.lat_exc
    before = held[30, 30].copy()
    _iterate(with_view, 3)
    without.train(3)
    fresh = without.lat_exc
    assert not np.array_equal(fresh[30, 30], before), "training changed the weights"
    assert np.array_equal(held, fresh)
