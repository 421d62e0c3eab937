#!/bin/bash
# A parameter sweep as a Slurm job array: array task N trains row N of the parameter table
# (a CSV: a header of parameter names, optionally a seed column, one run per line) into
# run-N/ of the directory the job was submitted from. Set --array to 1-ROWS:
#
#   sbatch --array=1-32 sweep.sbatch                 # table sweep.csv, 10000 iterations
#   TABLE=widths.csv STEPS=20000 sbatch --array=1-8 sweep.sbatch
#   korvel-summary --output summary.csv --pictures summary run-*
#
# Each run writes run-N/log, run-N/metrics.json (what korvel-summary reads),
# run-N/units.csv and run-N/net.korvel, and with WEIGHTS=1 also run-N/weights.bin. The
# trainer uses as many threads as the task has CPUs (SLURM_CPUS_PER_TASK); one CPU per
# task gives the most runs per hour.
#SBATCH --job-name=korvel-sweep
#SBATCH --array=1-4
#SBATCH --cpus-per-task=1
#SBATCH --mem=400M
#SBATCH --output=slurm-%A_%a.out
set -euo pipefail

TABLE=${TABLE:-sweep.csv}
STEPS=${STEPS:-10000}
KORVEL_TRAIN=${KORVEL_TRAIN:-korvel-train}
row=${SLURM_ARRAY_TASK_ID:?run me as a job array: sbatch --array=1-ROWS}
run=run-$row

extra=()
if [ "${WEIGHTS:-0}" = 1 ]; then
  extra+=(--dump-weights "$run/weights.bin")
fi
mkdir -p "$run"
exec "$KORVEL_TRAIN" --table "$TABLE" --row "$row" --steps "$STEPS" --dir "$run" \
  --metrics "$run/metrics.json" --unit-table "$run/units.csv" --save "$run/net.korvel" "${extra[@]}"
