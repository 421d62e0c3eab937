#!/bin/sh
# Makes the README's screenshot of the window: starts Xvfb on a free display, runs
# korvel-screenshot there on the xcb platform and stops Xvfb again.
#   tools/window-screenshot.sh [OUT.png] [STEPS] [SEED]
# OUT.png defaults to docs/window.png; KORVEL_SCREENSHOT names the program (default
# build/korvel-screenshot). Exits with the program's status, 77 when Xvfb is not installed, or
# 1 when it is installed but does not start.
set -u
out=${1:-docs/window.png}
steps=${2:-3000}
seed=${3:-7}
program=${KORVEL_SCREENSHOT:-build/korvel-screenshot}

command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb is not installed" >&2; exit 77; }
# The window writes its run log to the working directory: a scratch one, removed after. It
# also takes the display number Xvfb reports.
case $out in /*) ;; *) out="$PWD/$out" ;; esac
case $program in /*) ;; */*) program="$PWD/$program" ;; esac
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Xvfb picks a free display itself and writes its number once it accepts connections, so
# that two screenshots started at once never share or steal a display.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
# Wait until the server reports its display, at most five seconds.
tries=0
until [ -s "$scratch/display" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 50 ] || ! kill -0 "$xvfb" 2>/dev/null; then
    echo "Xvfb did not start" >&2
    exit 1
  fi
  sleep 0.1
done
display=$(cat "$scratch/display")
(cd "$scratch" && XDG_RUNTIME_DIR="$scratch" DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$program" "$out" "$steps" "$seed")
