#!/bin/sh
# docs/make-docs.sh in its quick mode, from build tree $1, into a scratch folder removed after.
set -eu
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
KORVEL_DOCS_QUICK=1 "$(dirname "$0")/../../docs/make-docs.sh" "$1" "$out"
# Every picture the tutorial shows was made.
for picture in spot-map grating-map receptive-fields wiring development window-inspector window-showlat \
               ocular-dominance sweep-GammaInh sweep-grating-maps; do
  [ -s "$out/$picture.png" ] || { echo "docs: $picture.png missing" >&2; exit 1; }
done
