#!/bin/bash
# The sweep on a real Slurm: a one-node cluster started by hand (no init system) under a
# scratch directory in $TMPDIR (or /tmp), a job array of four short runs from a parameter
# table, korvel-summary, and each run compared byte for byte with the same row run directly;
# then the same study through korvel-sweep --slurm.
#
#   tests/cluster/cluster-test.sh BUILD_DIR      (as root; `make test-cluster` installs
#                                                 slurm-wlm and munge first)
#
# Every daemon it starts is stopped through its pid file when it ends, however it ends
# (jobs still queued or running are cancelled first); on a failure their logs are printed.
# CLUSTER_JOB_SECONDS bounds the job array (default 600).
set -euo pipefail

build=$(cd "${1:?usage: cluster-test.sh BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
train=$build/korvel-train
summary=$build/korvel-summary
sweep=$build/korvel-sweep
steps=3            # iterations per run: short, the point is the scheduling
wait_seconds=60    # for each daemon, and for the node to be idle
job_seconds=${CLUSTER_JOB_SECONDS:-600}  # for the whole array

fail() { echo "cluster-test: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || fail "needs root: it starts munged, slurmctld and slurmd"
for program in munged slurmctld slurmd sbatch sinfo scontrol; do
  command -v $program >/dev/null || fail "$program is missing (Debian packages slurm-wlm and munge)"
done
[ -x "$train" ] || fail "$train is missing: build korvel-train first"
[ -x "$summary" ] || fail "$summary is missing: configure the build first"
[ -x "$sweep" ] || fail "$sweep is missing: configure the build first"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvel-cluster.XXXXXX")
chmod 755 "$scratch"
status=1
started=()  # the pid files of the daemons started so far, in order

stop_daemons() {
  local i pid_file pid
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    pid_file=${started[i]}
    pid=$(cat "$pid_file" 2>/dev/null || true)
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill -KILL "$pid" 2>/dev/null || true
  done
}
# Jobs outlive slurmd (proctrack/linuxproc): cancel any left, while slurmctld still runs.
cancel_jobs() {
  [ -f "$scratch"/slurmctld.pid ] && [ -n "${SLURM_CONF:-}" ] || return 0
  scancel --quiet --user=root 2>/dev/null || true
  for _ in $(seq 150); do
    [ -z "$(squeue -h -o %A 2>/dev/null)" ] && return 0
    sleep 0.2
  done
}
finish() {
  status=$?
  [ "$status" = 0 ] || cancel_jobs
  stop_daemons
  if [ "$status" != 0 ]; then
    for log in "$scratch"/munge/munged.log "$scratch"/slurmctld.log "$scratch"/slurmd.log "$scratch"/sweep/slurm-*.out "$scratch"/study/run-*.slurm.out; do
      [ -f "$log" ] && { echo "==== $log"; tail -n 60 "$log"; }
    done
    echo "cluster-test: FAILED (status $status); scratch kept in $scratch" >&2
  else
    rm -rf "$scratch"
  fi
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT TERM

# Waits up to wait_seconds for the command to succeed.
wait_for() {
  local what=$1; shift
  for _ in $(seq $((wait_seconds * 5))); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  fail "no $what after ${wait_seconds} s"
}

# ---- munge: a fresh key and state directories --------------------------------------------
mkdir -p "$scratch"/munge /run/munge
chmod 700 "$scratch"/munge
chmod 755 /run/munge
dd if=/dev/urandom of="$scratch"/munge/munge.key bs=1024 count=1 status=none
chmod 400 "$scratch"/munge/munge.key
munged --force --key-file="$scratch"/munge/munge.key --socket=/run/munge/munge.socket.2 \
  --pid-file="$scratch"/munge/munged.pid --log-file="$scratch"/munge/munged.log \
  --seed-file="$scratch"/munge/munged.seed
started+=("$scratch"/munge/munged.pid)
wait_for "munge credential" sh -c 'munge -n -S /run/munge/munge.socket.2 | unmunge -S /run/munge/munge.socket.2'

# ---- Slurm: the configuration from this machine --------------------------------------------
node=$(hostname -s)
hardware=$(slurmd -C | head -n 1)
cpus=$(sed -n 's/.* CPUs=\([0-9]*\).*/\1/p' <<<"$hardware")
memory=$(sed -n 's/.* RealMemory=\([0-9]*\).*/\1/p' <<<"$hardware")
[ -n "$cpus" ] && [ -n "$memory" ] || fail "cannot read CPUs and RealMemory from slurmd -C: $hardware"
mkdir -p "$scratch"/state "$scratch"/spool "$scratch"/sweep
export SLURM_CONF=$scratch/slurm.conf
cat >"$SLURM_CONF" <<CONF
ClusterName=korvel-test
SlurmctldHost=$node(127.0.0.1)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=/run/munge/munge.socket.2
CredType=cred/munge
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/slurmctld.log
SlurmdLogFile=$scratch/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
SchedulerType=sched/backfill
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
ReturnToService=2
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF

slurmctld -i
started+=("$scratch"/slurmctld.pid)
wait_for "slurmctld" scontrol ping
slurmd
started+=("$scratch"/slurmd.pid)
wait_for "idle node $node" sh -c "sinfo -h -n '$node' -o %T | grep -qx idle"

# ---- the sweep: four rows, each with its seed and its inhibition strength --------------------
cd "$scratch"/sweep
cat >table.csv <<'TABLE'
seed,GammaInh
11,0.9
12,0.7
13,0.9
14,0.7
TABLE
rows=4
echo "cluster-test: node $node ($cpus CPUs, $memory MB) idle; submitting $rows runs"
TABLE=table.csv STEPS=$steps KORVEL_TRAIN=$train WEIGHTS=1 \
  timeout "$job_seconds" sbatch --wait --array=1-$rows --mem=300M --quiet "$source_dir"/examples/slurm/sweep.sbatch \
  || fail "the job array failed or did not end within $job_seconds s"

"$summary" --output summary.csv run-{1..4}
head -n 1 summary.csv
# Every row came back, in order, with its own seed, its GammaInh and the closing step.
/usr/bin/python3 - "$steps" <<'CHECK' || fail "summary.csv does not hold the four runs"
import csv, sys
steps = sys.argv[1]
rows = list(csv.DictReader(open("summary.csv")))
expected = [("run-%d" % n, str(10 + n), steps, "0.9" if n % 2 else "0.7") for n in range(1, 5)]
found = [(r["dir"], r["seed"], r["steps"], r["GammaInh"]) for r in rows]
if found != expected or any(r["spot_smoothness_deg"] == "" for r in rows):
    sys.exit("found %s, expected %s" % (found, expected))
CHECK

# The same rows run directly, one after the other, give the same bytes.
for row in $(seq $rows); do
  "$train" --table table.csv --row "$row" --steps "$steps" --dir direct-$row --metrics direct-$row/metrics.json \
    --unit-table direct-$row/units.csv --dump-weights direct-$row/weights.bin >direct-$row.out
  for file in log weights.bin units.csv; do
    cmp "run-$row/$file" "direct-$row/$file" || fail "row $row: run-$row/$file differs from the direct run"
  done
done

# ---- korvel-sweep --slurm: the same study in one command, as one job array -----------------
cd "$scratch"
SBATCH_MEM_PER_NODE=300M timeout "$job_seconds" "$sweep" --slurm --dir study --steps "$steps" --seeds 11-12 \
  --train "$train" GammaInh=0.9,0.7 || fail "korvel-sweep --slurm failed or did not end within $job_seconds s"
# Its rows are the table's: seeds fastest, so study row 1 is table row 1 and study row 2
# (seed 12, GammaInh 0.9) the direct run of those settings.
"$train" --seed 12 --set GammaInh=0.9 --steps "$steps" --dir direct-study --unit-table >/dev/null
cmp study/run-2/units.csv direct-study/units.csv || fail "study/run-2/units.csv differs from the direct run"
cmp study/run-1/log sweep/run-1/log || fail "study/run-1/log differs from the array's run-1"
/usr/bin/python3 - <<'CHECK' || fail "study/summary.csv does not hold the two groups"
import csv
rows = list(csv.DictReader(open("study/summary.csv")))
if [(r["GammaInh"], r["count"]) for r in rows] != [("0.9", "2"), ("0.7", "2")]:
    raise SystemExit("found %s" % rows)
CHECK
status=0
echo "cluster-test: passed: $rows array tasks equal their direct runs (log, weights, unit table); korvel-sweep --slurm"
