#!/bin/sh
# Makes every picture of docs/tutorial.md from real runs (`make docs`):
#   docs/make-docs.sh [BUILD] [OUT]
# BUILD is the build tree with korvel-train, korvel-screenshot, korvel-sweep and
# korvel-summary (default build), OUT the folder of the pictures (default docs/tutorial).
# KORVEL_DOCS_QUICK=1 runs every step with a few iterations only, to check that each still
# works (the ctest docs.quick). Each step says what it runs; the first that fails ends the
# script with its status.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-build}
out=${2:-docs/tutorial}
case $build in /*) ;; *) build="$PWD/$build" ;; esac
case $out in /*) ;; *) out="$PWD/$out" ;; esac

if [ "${KORVEL_DOCS_QUICK:-0}" = 1 ]; then
  steps=200 eye_steps=100 sweep_steps=20 window_steps=100
else
  steps=5000 eye_steps=5000 sweep_steps=5000 window_steps=5000
fi
seed=7
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

say() { printf '== %s\n' "$*" >&2; }
run() { say "$*"; "$@"; }

# 1. A trained map with the trainer's pictures, measured along the way.
run "$build/korvel-train" --seed $seed --steps $steps --measure-every $((steps / 5)) \
  --dir "$work/run-$seed" --pictures --metrics >"$work/train.out"
for picture in spot-map.png grating-map.png receptive-fields.png wiring.png; do
  cp "$work/run-$seed/$picture" "$out/$picture"
done
# The development plots exist only where matplotlib ran: a missing one fails the step.
cp "$work/run-$seed/plots.png" "$out/development.png"

# 2. The window, under Xvfb: the grating map with the inspector on unit (29, 40), and the
#    grey map with Show Lat's outlines.
say "window screenshots ($window_steps iterations, seed $seed)"
KORVEL_SCREENSHOT="$build/korvel-screenshot" \
  sh "$root/tools/window-screenshot.sh" "$out/window-inspector.png" $window_steps $seed >"$work/shot1.out"
KORVEL_SCREENSHOT="$build/korvel-screenshot" KORVEL_SCREENSHOT_VIEW=grey KORVEL_SCREENSHOT_SHOWLAT=0.02 \
  sh "$root/tools/window-screenshot.sh" "$out/window-showlat.png" $window_steps $seed >"$work/shot2.out"

# 3. Both eyes: independent spots, the eyes competing for each unit.
run "$build/korvel-train" --seed $seed --steps $eye_steps --dir "$work/eyes" --pictures --metrics \
  --set RightEye=independent --set AfferentNormalisation=joint >"$work/eyes.out"
cp "$work/eyes/ocular-dominance.png" "$out/ocular-dominance.png"

# 4. A sweep: two levels of GammaInh over two seeds, two runs at a time.
run /usr/bin/python3 "$build/korvel-sweep" --dir "$work/sweep" --steps $sweep_steps --seeds 1-2 \
  --jobs 2 --threads 1 GammaInh=0.5,1.3 >"$work/sweep.out"
cp "$work/sweep/summary/GammaInh.png" "$out/sweep-GammaInh.png"
cp "$work/sweep/summary/grating-maps.png" "$out/sweep-grating-maps.png"
cp "$work/sweep/summary.csv" "$out/sweep-summary.csv"

# 5. The plots in 128 colours (a third of their size; the maps and screenshots keep theirs).
say "reducing the plots to 128 colours"
/usr/bin/python3 - "$out" <<'PYTHON'
import sys
from PIL import Image
for name in ("development", "wiring", "sweep-GammaInh"):
    path = f"{sys.argv[1]}/{name}.png"
    picture = Image.open(path).convert("RGB")
    picture.quantize(colors=128, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE).save(path, optimize=True)
PYTHON

say "pictures in $out:"
ls "$out" >&2
