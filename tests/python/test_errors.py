# Bad arguments and damaged snapshots raise Python exceptions that say what is wrong; the
# network they were called on stays as it was.
import math
import os
import struct
import zlib

import numpy as np
import pytest

from conftest import run_python


@pytest.fixture(scope="module")
def net(korvel_module):
    return korvel_module.Network(seed=8)


@pytest.fixture(scope="module")
def snapshot(net, tmp_path_factory):
    path = tmp_path_factory.mktemp("snapshot") / "net.korvel"
    net.save(path)
    return path.read_bytes()


CALLS = [
    ("negative seed", lambda k, n: k.Network(seed=-1), ValueError, "seed must be from 0 to 4294967295"),
    ("seed past 32 bits", lambda k, n: k.Network(seed=2**32), ValueError, "seed must be from 0 to 4294967295"),
    ("seed as text", lambda k, n: k.Network(seed="1"), TypeError, "seed must be an int"),
    ("seed as a float", lambda k, n: k.Network(seed=1.0), TypeError, "seed must be an int"),
    ("seed as a bool", lambda k, n: k.Network(seed=True), TypeError, "seed must be an int"),
    ("unknown parameter", lambda k, n: k.Network(seed=1, params={"Gamma": 0.7}), ValueError, "Gamma"),
    ("parameter out of range", lambda k, n: k.Network(seed=1, params={"SigmaLong": -1}), ValueError, "SigmaLong"),
    ("radii out of order", lambda k, n: k.Network(seed=1, params={"ExcRadius": 8}), ValueError, "ExcRadius"),
    ("parameter as a bool", lambda k, n: k.Network(seed=1, params={"SettlePasses": True}), TypeError, "bool"),
    ("parameters not a dict", lambda k, n: k.Network(seed=1, params=[("GammaInh", 0.7)]), TypeError, "dict"),
    ("unknown eye", lambda k, n: k.Network(seed=1, params={"RightEye": "both"}), ValueError, "RightEye"),
    ("unknown input", lambda k, n: k.Network(seed=1, params={"Input": "blobs"}), ValueError, "spots, noise, images"),
    ("OFF channel without the filter", lambda k, n: k.Network(seed=1, params={"RightEye": "off"}), ValueError,
     "InputFilter = dog"),
    ("missing picture folder",
     lambda k, n: k.Network(seed=1, params={"Input": "images", "InputImages": "/nowhere/pictures"}), ValueError,
     "/nowhere/pictures"),
    ("log as a number", lambda k, n: k.Network(seed=1, log=5), TypeError, "log must be a path"),
    ("a scale that is not whole", lambda k, n: k.Network(seed=1, scale=2.5), TypeError, "scale must be an int"),
    ("a scale of 0", lambda k, n: k.Network(seed=1, scale=0), ValueError, "scale = 0"),
    ("a network larger than the memory",
     lambda k, n: k.Network(seed=1, params={"CortexSize": 512, "RetinaSize": 256, "AffRadius": 255, "InhRadius": 500}),
     MemoryError, "bytes of memory"),
    ("a margin past the middle", lambda k, n: k.Network(seed=1, params={"MapMargin": 36}), ValueError, "0 to 35"),
    ("a scale of scaled_parameters", lambda k, n: k.scaled_parameters(k=-1), ValueError, "scale = -1"),
    ("NaN angle", lambda k, n: n.present(3, 3, math.nan), ValueError, "angle must be a finite number"),
    ("infinite angle", lambda k, n: n.present(3, 3, math.inf), ValueError, "angle must be a finite number"),
    ("centre row past int", lambda k, n: n.present(2**31, 3, 0.5), ValueError, "row must be from"),
    ("centre column below int", lambda k, n: n.present(0, -2**31, 0.5), ValueError, "col must be from"),
    ("negative steps", lambda k, n: n.train(-1), ValueError, "steps must be from 0 to 2147483647"),
    ("steps past int", lambda k, n: n.train(2**31), ValueError, "steps must be from 0 to 2147483647"),
    ("progress not callable", lambda k, n: n.train(1, progress=3), TypeError, "progress must be callable"),
    ("afferent row off the sheet", lambda k, n: n.afferent_window(72, 0), IndexError, "row 72 is off the sheet"),
    ("afferent column off the sheet", lambda k, n: n.afferent_window(0, -1), IndexError, "col -1 is off the sheet"),
    ("afferent eye", lambda k, n: n.afferent_window(3, 3, "middle"), ValueError, "eye must be"),
    ("lateral row off the sheet", lambda k, n: n.lateral_window(-1, 3), IndexError, "row -1 is off the sheet"),
    ("lateral column off the sheet", lambda k, n: n.lateral_window(3, 100), IndexError, "col 100 is off the sheet"),
    ("window start off the sheet", lambda k, n: n.window_start(0, 72, "lateral"), IndexError, "col 72 is off"),
    ("window start of no weights", lambda k, n: n.window_start(3, 3, "lat_exc"), ValueError, "weights must be"),
    ("no threads", lambda k, n: setattr(n, "threads", 0), ValueError, "threads must be from 1"),
    ("step is read-only", lambda k, n: setattr(n, "step", 3), AttributeError, ""),
    ("save to a missing folder", lambda k, n: n.save("/nonexistent-folder/x.korvel"), OSError, "x.korvel"),
    ("load a missing file", lambda k, n: k.load("/nonexistent-folder/x.korvel"), FileNotFoundError, "x.korvel"),
    ("load a folder", lambda k, n: k.load("/"), OSError, "/"),
    ("load from a number", lambda k, n: k.load(3), TypeError, "path must be a path"),
]


@pytest.mark.parametrize("what,call,error,message", CALLS, ids=[c[0] for c in CALLS])
def test_bad_arguments_raise_with_a_clear_message(korvel_module, net, what, call, error, message):
    step = net.step
    weights = net.aff_left.copy()
    with pytest.raises(error) as raised:
        call(korvel_module, net)
    assert message in str(raised.value)
    assert net.step == step
    np.testing.assert_array_equal(net.aff_left, weights)


def with_checksum(data):
    return data[:-4] + struct.pack("<I", zlib.crc32(data[:-4]))


DAMAGE = [
    ("empty", lambda d: b"", "not a korvel snapshot"),
    ("truncated", lambda d: d[:1000], "truncated"),
    ("one byte longer", lambda d: d + b"\0", "trailing bytes"),
    ("a flipped weight bit", lambda d: d[:50000] + bytes([d[50000] ^ 1]) + d[50001:], "checksum"),
    ("another magic", lambda d: with_checksum(b"NOTKORVL" + d[8:]), "not a korvel snapshot"),
    ("another format version", lambda d: with_checksum(d[:8] + struct.pack("<I", 99) + d[12:]), "format version 99"),
    ("other sheet sizes", lambda d: with_checksum(d[:28] + struct.pack("<i", 64) + d[32:]), "sheet sizes"),
]


@pytest.mark.parametrize("what,damage,reason", DAMAGE, ids=[c[0] for c in DAMAGE])
def test_a_damaged_snapshot_raises_value_error_naming_the_file(korvel_module, snapshot, tmp_path, what, damage,
                                                              reason):
    path = tmp_path / "bad.korvel"
    path.write_bytes(damage(snapshot))
    with pytest.raises(ValueError) as raised:
        korvel_module.load(path)
    assert str(path) in str(raised.value)
    assert reason in str(raised.value)


def test_the_interpreter_survives_every_refusal(tmp_path):
    # In a fresh process, so that a crash would show as its exit status, not end this test run.
    code = (
        "import korvel, math\n"
        "n = korvel.Network(seed=2)\n"
        "for call in (lambda: n.present(0, 0, math.nan), lambda: n.afferent_window(99, 0),\n"
        "             lambda: korvel.load('missing.korvel'), lambda: n.lateral_window(0, 72)):\n"
        "    try:\n"
        "        call()\n"
        "    except (ValueError, IndexError, OSError) as e:\n"
        "        print(type(e).__name__)\n"
        "print(n.step)\n")
    done = run_python(code, tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["ValueError", "IndexError", "FileNotFoundError", "IndexError", "0"]
