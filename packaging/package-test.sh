#!/bin/bash
# Installs korvel_*.deb into a fresh Debian 12 (debootstrap minbase from the machine's own
# mirror, kept as a base tarball, as /work/shared/tools/fresh-machine-check makes it) with
# apt-get, which pulls its dependencies, and runs the programs there. A failed step shows
# its command and output. Needs root. Usage: packaging/package-test.sh korvel_VERSION_amd64.deb
set -uo pipefail
deb=$(realpath "$1") || exit 2
T=${TMPDIR:-/tmp}; base=$T/korvel-fresh-base.tar
if [[ ! -f $base ]]; then
  echo "making the base system $base (a few minutes)"
  b=$(mktemp -d $T/korvel-base.XXXX)
  mirror=$(sed -n 's/^URIs: //p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
  debootstrap --variant=minbase bookworm $b/root $mirror >$b/log 2>&1 || { echo "debootstrap failed"; tail $b/log; exit 1; }
  cp /etc/resolv.conf $b/root/etc/resolv.conf
  chroot $b/root bash -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq make git ca-certificates' >>$b/log 2>&1 ||
    { echo "base packages failed"; tail $b/log; exit 1; }
  tar -C $b/root -cf $base . && rm -rf $b
fi
r=$(mktemp -d $T/korvel-package.XXXX)
cleanup() { for m in var/cache/apt/archives dev/pts dev proc; do umount -l $r/root/$m 2>/dev/null; done; rm -rf $r; }
trap cleanup EXIT
mkdir $r/root && tar -C $r/root -xf $base && cp /etc/resolv.conf $r/root/etc/resolv.conf
mount -t proc proc $r/root/proc && mount --bind /dev $r/root/dev && mount --bind /dev/pts $r/root/dev/pts
# The downloaded .debs are kept between runs; the root is fresh each time.
mkdir -p $T/korvel-package-apt-cache && mount --bind $T/korvel-package-apt-cache $r/root/var/cache/apt/archives
cp "$deb" $r/root/tmp/

failures=0
# step NAME COMMAND: runs COMMAND in the fresh root; shows it and its output when it fails.
step() {
  local name=$1 command=$2
  if chroot $r/root bash -c "$command" >$r/out 2>&1; then
    echo "ok: $name"
  else
    echo "FAILED: $name (status $?)"; echo "  command: $command"; sed 's/^/  | /' $r/out | tail -n 40
    failures=$((failures + 1))
  fi
}
step "install the package with its dependencies" \
  "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/$(basename "$deb")"
step "korvel-train writes the report with plots" \
  "cd /tmp && korvel-train --seed 1 --steps 20 --measure-every 10 --pictures pics &&
   test -s pics/plots.png && grep -q 'Drawn by korvel-report.py' pics/report.html"
step "the Python module trains" \
  "cd / && python3 -c 'import korvel; korvel.Network(seed=1).train(5); print(korvel.__version__)'"
step "manual pages" \
  "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq man-db >/dev/null &&
   for p in korvel korvel-train korvel-summary korvel-sweep korvel-soak; do man -w \$p || exit 1; done"
step "korvel-summary and korvel-sweep start" "korvel-summary --help >/dev/null && korvel-sweep --help >/dev/null"
step "the desktop entry is valid" \
  "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq desktop-file-utils >/dev/null &&
   desktop-file-validate /usr/share/applications/korvel.desktop"
# The window for a moment: ended by timeout (124) it had started; anything else is a failure.
step "the window starts" \
  "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq xvfb xauth >/dev/null &&
   cd /tmp && xvfb-run -a timeout 5 korvel; status=\$?; [ \$status = 124 ] || { echo \"korvel ended with \$status\"; exit 1; }"
if [[ $failures == 0 ]]; then
  echo "package test: $(basename "$deb") installed and ran on a fresh Debian 12"
else
  echo "package test: $failures step(s) failed"; exit 1
fi
