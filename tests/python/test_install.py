# cmake --install puts the module into a prefix, from which a fresh interpreter imports it
# and trains as the build tree's module does.
import glob
import os
import subprocess

from conftest import BUILD_DIR, run_python

DONE_WHEN = ("import korvel; n = korvel.Network(seed=1); n.train(20); "
             "print(n.afferent_window(20, 20)[0].sum())")


def test_install_into_a_prefix_and_import_from_there(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", str(prefix)], check=True, capture_output=True)
    installed = glob.glob(str(prefix / "lib" / "python3*" / "*-packages" / "korvel*.so"))
    assert len(installed) == 1, os.listdir(prefix)
    site = os.path.dirname(installed[0])

    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    from_prefix = run_python("import korvel; print(korvel.__file__); " + DONE_WHEN, elsewhere,
                             {"PYTHONPATH": site})
    assert from_prefix.returncode == 0, from_prefix.stderr
    where, total = from_prefix.stdout.split()
    assert where == installed[0]
    from_build = run_python(DONE_WHEN, elsewhere, {"PYTHONPATH": os.path.join(BUILD_DIR, "python")})
    assert from_build.returncode == 0, from_build.stderr
    assert total == from_build.stdout.strip()
