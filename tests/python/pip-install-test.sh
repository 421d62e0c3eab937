#!/bin/bash
# `pip install .` of a copy of this tree into a venv over Debian's Python (system site
# packages: NumPy, setuptools, wheel), without build isolation or a package index; then
# the module imports from another directory, with the project's version, and trains.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvel-pip.XXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "pip-install-test: $*" >&2; exit 1; }

# The tree as a clone of it would be, with its changes not yet committed.
(cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$scratch/" 2>/dev/null) ||
  fail "cannot copy the tree"
mkdir "$scratch/src" && (cd "$scratch" && find . -mindepth 1 -maxdepth 1 ! -name src -exec mv -t src {} +)
version=$(sed -n 's/^project(korvel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")

/usr/bin/python3 -m venv --system-site-packages "$scratch/venv"
python=$scratch/venv/bin/python
"$python" -m pip --version >/dev/null || fail "no pip in the venv"
"$python" -m pip install -q --no-build-isolation --no-index "$scratch/src" || fail "pip install failed"
[[ $("$python" -m pip show korvel | sed -n 's/^Version: //p') == "$version" ]] ||
  fail "pip does not show korvel $version"
cd /
"$python" - "$scratch/venv" "$version" <<'PY' || fail "the installed module does not work"
import sys
import korvel
venv, version = sys.argv[1:]
assert korvel.__file__.startswith(venv), korvel.__file__
assert korvel.__version__ == version, korvel.__version__
net = korvel.Network(seed=1)
net.train(2)
assert net.step == 2, net.step
PY
echo "pip-install-test: korvel $version installed into a venv and trained"
