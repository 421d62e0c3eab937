# The network's state as NumPy views: shapes and types, no copy in either direction, the
# flat weight views laid out window by window, the windows as views at their origins, and
# views that outlive their Network object.
import gc
import struct

import numpy as np
import pytest

from conftest import (AFF_STARTS, EXC_RADIUS, LAYOUT, N, R, SNAPSHOT_WEIGHTS_OFFSET, aff_range,
                      lat_range, unit_window)


@pytest.fixture(scope="module")
def net(korvel_module):
    return korvel_module.Network(seed=3)


def cells(span, side):
    """Window cells of every unit of a side x side sheet: a unit row's windows hold
    width(row) x (the widths of every column's window)."""
    return sum(span(x)[1] - span(x)[0] + 1 for x in range(side)) ** 2


VIEWS = [
    ("retina_left", (R, R)),
    ("retina_right", (R, R)),
    ("activity", (N, N)),
    ("prev_activity", (N, N)),
    ("aff_left", (cells(aff_range, N),)),
    ("aff_right", (cells(aff_range, N),)),
    ("lateral", (cells(lat_range, N),)),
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


# A snapshot holds each unit's left, right and lateral windows in turn. Units (0, 0) and
# (0, 1) both see retina rows and columns 0 ... 6 (49 weights per eye); unit (0, 0)'s
# lateral window is sheet rows and columns 0 ... 7 (64 weights).
SAVED_AT = [
    ("aff_left", 0, 0),
    ("aff_right", 0, 49),
    ("lateral", 0, 98),
    ("lateral", 63, 161),
    ("aff_left", 49, 162),  # unit (0, 1)'s first left weight
]


@pytest.mark.parametrize("name,index,saved", SAVED_AT)
def test_a_weight_written_through_a_flat_view_is_what_the_model_saves(net, tmp_path, name, index, saved):
    view = getattr(net, name)
    kept = float(view[index])
    view[index] = 123.5
    path = tmp_path / "net.korvel"
    try:
        net.save(path)
    finally:
        view[index] = kept
    data = path.read_bytes()
    assert struct.unpack_from("<f", data, SNAPSHOT_WEIGHTS_OFFSET + 4 * saved)[0] == 123.5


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
WINDOWS = [
    ("left", "aff_left", lambda net, r, c: net.afferent_window(r, c, "left")),
    ("right", "aff_right", lambda net, r, c: net.afferent_window(r, c, "right")),
    ("lateral", "lateral", lambda net, r, c: net.lateral_window(r, c)),
]


def offset(view, flat):
    """Where `view` starts in the 1-D view `flat`, in floats."""
    return (view.__array_interface__["data"][0] - flat.__array_interface__["data"][0]) // flat.itemsize


@pytest.mark.parametrize("row,col", UNITS)
@pytest.mark.parametrize("which,name,window_of", WINDOWS, ids=[w[0] for w in WINDOWS])
def test_a_window_is_a_view_of_its_unit_in_the_flat_view(net, row, col, which, name, window_of):
    window, origin = window_of(net, row, col)
    starts, span = LAYOUT[name]
    (r0, r1), (c0, c1) = span(row), span(col)
    assert origin == (r0, c0)
    assert window.shape == (r1 - r0 + 1, c1 - c0 + 1)
    assert window.dtype == np.float32 and window.flags.c_contiguous and not window.flags.owndata
    flat = getattr(net, name)
    assert offset(window, flat) == starts[row, col] == net.window_start(row, col, name)
    kept = window[-1, -1].copy()
    window[-1, -1] = -7.0
    assert unit_window(flat, name, row, col)[-1, -1] == -7.0
    window[-1, -1] = kept


@pytest.mark.parametrize("name", LAYOUT)
def test_window_start_of_every_unit(net, name):
    starts, _ = LAYOUT[name]
    found = np.array([[net.window_start(r, c, name) for c in range(N)] for r in range(N)])
    np.testing.assert_array_equal(found, starts)


def test_learning_divides_each_window_by_its_sums(korvel_module):
    # Learning divides each eye's afferent window by its sum, and a lateral window's core
    # (within EXC_RADIUS rows and columns of the unit) and ring by theirs: a window that
    # reached into a neighbour's weights, or left some out, would not sum to 1.
    net = korvel_module.Network(seed=8)
    net.present(12, 12, 0.4)
    net.settle()
    net.learn()
    for row, col in UNITS:
        for eye in ("left", "right"):
            window, _ = net.afferent_window(row, col, eye)
            assert window.sum(dtype=np.float64) == pytest.approx(1.0, abs=1e-4), (row, col, eye)
        window, (k0, l0) = net.lateral_window(row, col)
        k = np.arange(k0, k0 + window.shape[0])[:, None]
        l = np.arange(l0, l0 + window.shape[1])[None, :]
        core = (np.abs(k - row) <= EXC_RADIUS) & (np.abs(l - col) <= EXC_RADIUS)
        assert window[core].sum(dtype=np.float64) == pytest.approx(1.0, abs=1e-4), (row, col)
        assert window[~core].sum(dtype=np.float64) == pytest.approx(1.0, abs=1e-4), (row, col)


def test_views_outlive_their_network_object(korvel_module):
    network = korvel_module.Network(seed=4)
    aff = network.aff_left
    window, _ = network.afferent_window(36, 36)
    expected = aff.copy()
    del network
    gc.collect()
    np.testing.assert_array_equal(aff, expected)
    window[0, 0] = 2.5
    assert aff[AFF_STARTS[36, 36]] == 2.5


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
    assert not np.array_equal(a.aff_left, b.aff_left), "different seeds, different weights"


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
    unit_window(held, "aff_left", 36, 36)[4:7, 4:7] = 0.5
    view = dropped.aff_left
    unit_window(view, "aff_left", 36, 36)[4:7, 4:7] = 0.5
    del view
    gc.collect()
    _iterate(kept, 2)
    _iterate(dropped, 2)
    for name in LAYOUT:
        assert np.array_equal(getattr(kept, name), getattr(dropped, name)), name


def test_a_view_kept_across_iterations_shows_the_trained_weights(korvel_module):
    with_view, without = korvel_module.Network(seed=6), korvel_module.Network(seed=6)
    held = with_view.lateral
    before = held.copy()
    _iterate(with_view, 3)
    without.train(3)
    fresh = without.lateral
    assert not np.array_equal(fresh, before), "training changed the weights"
    assert np.array_equal(held, fresh)
