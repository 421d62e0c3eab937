#!/usr/bin/python3
"""A study in one command: a parameter table, its runs and their summary.

    korvel-sweep --dir DIR --steps N [--seeds LEVELS] [--jobs J] [--threads T]
                 [--train PROGRAM] [--slurm] NAME=LEVELS...

Writes DIR/sweep.csv (a korvel-train parameter table: a seed column, then one column per
NAME; one row per combination of the levels, the seeds varying fastest), runs row R into
DIR/run-R (korvel-train --table DIR/sweep.csv --row R --steps N --metrics --unit-table,
its stdout and stderr in DIR/run-R/out.txt and err.txt), then summarises the finished runs
with korvel-summary: DIR/summary.csv (one line per group of runs that differ only in the
seed), DIR/runs.csv (one line per run) and DIR/summary/ (pictures).

LEVELS is a comma list of items, each a value, an integer range A-B (A to B, step 1) or a
real range A:B:STEP (A, A+STEP, ... up to B, inclusive within STEP/1e6). Seeds default to 1.

A run is finished when DIR/run-R/metrics.json closes at step N and DIR/run-R/units.csv is
there; a rerun of the same command skips finished runs and runs the rest. A DIR that holds
another table is refused. Ctrl+C (or SIGTERM) stops every run at its current iteration and
exits with status 130; rerun to continue.

On this machine J runs go at once (default: the CPUs this process may use, at most the runs
left) with T threads each (default: the CPUs over J, at least 1). With --slurm it writes
DIR/sweep.sbatch, submits the unfinished rows as one job array (sbatch --wait, T CPUs per
task, default 1) and summarises when the array is done.

Exit status: 0 every run finished; 1 a run failed (listed on stderr) or the summary could not
be written; 2 a usage error (bad levels, unknown parameter or value, refused by
korvel-train --check before anything is written); 130 stopped.
"""
import argparse
import csv
import io
import itertools
import json
import os
import signal
import subprocess
import sys
import time

USAGE_ERROR = 2
STOPPED = 130


class Refusal(Exception):
    pass


def integer_levels(item):
    """The integers of A-B, or None if the item is no integer range."""
    first, dash, last = item.partition("-")
    if dash and first.isdigit() and last.isdigit():
        low, high = int(first), int(last)
        if low > high:
            raise Refusal("the range %s runs backwards" % item)
        return [str(n) for n in range(low, high + 1)]
    return None


def real_levels(item):
    """The values A, A+STEP, ... <= B of A:B:STEP, as the shortest decimals."""
    parts = item.split(":")
    if len(parts) != 3:
        raise Refusal("a real range is A:B:STEP, not %s" % item)
    try:
        low, high, step = (float(p) for p in parts)
    except ValueError:
        raise Refusal("a real range needs three numbers, not %s" % item)
    if not step > 0 or not high >= low or (high - low) / step > 10000:
        raise Refusal("the range %s needs A <= B and a STEP > 0 (at most 10000 levels)" % item)
    count = int((high - low) / step + 1e-6) + 1
    return [repr(round(low + i * step, 12)) for i in range(count)]


def parse_levels(text):
    """The level texts of LEVELS, in order, each once; raises Refusal."""
    levels = []
    for item in text.split(","):
        item = item.strip()
        if not item:
            raise Refusal("an empty level in %r" % text)
        if ":" in item:
            found = real_levels(item)
        else:
            found = integer_levels(item) or [item]
        for level in found:
            if '"' in level or any(ch.isspace() for ch in level):
                raise Refusal("the level %r cannot stand in a table" % level)
            if level not in levels:
                levels.append(level)
    return levels


def parse_seeds(text):
    seeds = parse_levels(text)
    for seed in seeds:
        if not seed.isdigit() or int(seed) > 4294967295:
            raise Refusal("a seed is a number from 0 to 4294967295, not %r" % seed)
    return seeds


def table_text(names, levels, seeds):
    """The parameter table: one row per combination, the seed fastest."""
    text = io.StringIO()
    writer = csv.writer(text, lineterminator="\n")
    writer.writerow(["seed"] + names)
    for combination in itertools.product(*levels):
        for seed in seeds:
            writer.writerow([seed] + list(combination))
    return text.getvalue()


def check_parameters(train, names, levels):
    """Asks korvel-train --check about every combination; raises Refusal with its reason."""
    for combination in itertools.product(*levels):
        command = [train, "--check"]
        for name, value in zip(names, combination):
            command += ["--set", "%s=%s" % (name, value)]
        result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            raise Refusal(result.stderr.strip().replace("korvel-train: ", "", 1) or
                          "%s --check failed (status %d)" % (train, result.returncode))


def finished(run_dir, steps):
    """True if the run closed at step `steps` and wrote its unit table."""
    try:
        with open(os.path.join(run_dir, "metrics.json"), encoding="utf-8") as file:
            closing = json.load(file)["measurements"][-1]
    except (OSError, ValueError, KeyError, IndexError, TypeError):
        return False
    return closing.get("step") == steps and os.path.exists(os.path.join(run_dir, "units.csv"))


def beside_me(name):
    here = os.path.dirname(os.path.realpath(sys.argv[0]))
    for candidate in (os.path.join(here, name), os.path.join(here, name + ".py")):
        if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return candidate
    return os.path.join(here, name)


class Progress:
    """A bar on stderr, where stderr is a terminal."""

    def __init__(self, total):
        self.total, self.shown, self.start = total, sys.stderr.isatty(), time.monotonic()

    def update(self, done, running):
        if not self.shown:
            return
        elapsed = time.monotonic() - self.start
        left = elapsed / done * (self.total - done) if done else 0
        bar = "#" * (30 * done // max(1, self.total))
        sys.stderr.write("\r[%-30s] %d/%d runs, %d running, %.0f s, %.0f s left  " %
                         (bar, done, self.total, running, elapsed, left))
        sys.stderr.flush()

    def end(self):
        if self.shown:
            sys.stderr.write("\n")


def run_pool(train, directory, rows, steps, jobs, threads):
    """Runs the rows, `jobs` at once; returns (failed rows, stopped)."""
    stop = []

    def request_stop(signum, frame):
        stop.append(signum)

    previous = {s: signal.signal(s, request_stop) for s in (signal.SIGINT, signal.SIGTERM)}
    running, failed, done = {}, [], 0
    waiting = list(rows)
    progress = Progress(len(rows))
    try:
        while waiting or running:
            while waiting and len(running) < jobs and not stop:
                row = waiting.pop(0)
                run_dir = os.path.join(directory, "run-%d" % row)
                os.makedirs(run_dir, exist_ok=True)
                with open(os.path.join(run_dir, "out.txt"), "wb") as out, \
                        open(os.path.join(run_dir, "err.txt"), "wb") as err:
                    running[row] = subprocess.Popen(
                        [train, "--table", os.path.join(directory, "sweep.csv"), "--row", str(row), "--steps",
                         str(steps), "--dir", run_dir, "--threads", str(threads), "--metrics", "--unit-table"],
                        stdout=out, stderr=err, stdin=subprocess.DEVNULL, start_new_session=True)
            if stop:
                for process in running.values():
                    if process.poll() is None:
                        process.send_signal(signal.SIGINT)
            for row, process in list(running.items()):
                status = process.poll()
                if status is None:
                    continue
                del running[row]
                done += 1
                if status != 0 and not stop:
                    failed.append((row, status))
            progress.update(done, len(running))
            if stop and not running:
                break
            time.sleep(0.05)
    finally:
        progress.end()
        for s, handler in previous.items():
            signal.signal(s, handler)
    return failed, bool(stop)


SBATCH = """#!/bin/bash
# Written by korvel-sweep: array task R trains row R of sweep.csv into run-R.
#SBATCH --job-name=korvel-sweep
#SBATCH --cpus-per-task={threads}
#SBATCH --mem=400M
#SBATCH --output=run-%a.slurm.out
set -euo pipefail
row=${{SLURM_ARRAY_TASK_ID:?run me as a job array}}
mkdir -p run-$row
exec {train} --table sweep.csv --row $row --steps {steps} --dir run-$row --metrics --unit-table \\
  > run-$row/out.txt 2> run-$row/err.txt
"""


def run_slurm(train, directory, rows, steps, threads):
    """Submits the rows as one job array and waits for it; returns sbatch's status."""
    path = os.path.join(directory, "sweep.sbatch")
    with open(path, "w", encoding="utf-8") as file:
        file.write(SBATCH.format(threads=threads, train=shell_word(os.path.abspath(train)), steps=steps))
    os.chmod(path, 0o755)
    array = ",".join(str(row) for row in rows)
    return subprocess.run(["sbatch", "--wait", "--array=" + array, "sweep.sbatch"], cwd=directory).returncode


def shell_word(text):
    return "'" + text.replace("'", "'\\''") + "'"


def main(argv):
    parser = argparse.ArgumentParser(prog="korvel-sweep", description="A parameter sweep in one command.")
    parser.add_argument("--dir", required=True, help="the sweep's directory")
    parser.add_argument("--steps", required=True, type=int, help="training iterations per run")
    parser.add_argument("--seeds", default="1", help="seeds, e.g. 1-8 (default 1)")
    parser.add_argument("--jobs", type=int, help="runs at once on this machine (default: the CPUs)")
    parser.add_argument("--threads", type=int, help="threads per run (default: the CPUs over the jobs)")
    parser.add_argument("--train", help="the korvel-train program (default: beside korvel-sweep)")
    parser.add_argument("--slurm", action="store_true", help="submit a Slurm job array instead")
    parser.add_argument("levels", nargs="*", metavar="NAME=LEVELS")
    arguments = parser.parse_args(argv)
    train = arguments.train or beside_me("korvel-train")
    directory = arguments.dir
    try:
        if arguments.steps < 0:
            raise Refusal("--steps needs a number >= 0")
        for option in ("jobs", "threads"):
            if getattr(arguments, option) is not None and getattr(arguments, option) < 1:
                raise Refusal("--%s needs a number >= 1" % option)
        seeds = parse_seeds(arguments.seeds)
        names, levels = [], []
        for setting in arguments.levels:
            name, equals, text = setting.partition("=")
            if not equals or not name:
                raise Refusal("a parameter is NAME=LEVELS, not %r" % setting)
            if name in names or name == "seed":
                raise Refusal("%s is given twice (seeds go in --seeds)" % name)
            names.append(name)
            levels.append(parse_levels(text))
        if not os.access(train, os.X_OK):
            raise Refusal("cannot run %s (give --train)" % train)
        check_parameters(train, names, levels)
        table = table_text(names, levels, seeds)
        table_path = os.path.join(directory, "sweep.csv")
        if os.path.exists(table_path):
            with open(table_path, encoding="utf-8") as file:
                if file.read() != table:
                    raise Refusal("%s holds another sweep (its sweep.csv differs)" % directory)
    except Refusal as refusal:
        print("korvel-sweep: %s" % refusal, file=sys.stderr)
        return USAGE_ERROR
    except OSError as error:
        print("korvel-sweep: %s" % error, file=sys.stderr)
        return USAGE_ERROR

    os.makedirs(directory, exist_ok=True)
    if not os.path.exists(table_path):
        with open(table_path + ".tmp", "w", encoding="utf-8") as file:
            file.write(table)
        os.replace(table_path + ".tmp", table_path)
    all_rows = list(range(1, table.count("\n")))
    rows = [r for r in all_rows if not finished(os.path.join(directory, "run-%d" % r), arguments.steps)]
    print("korvel-sweep: %d runs, %d finished before, %d to run" % (len(all_rows), len(all_rows) - len(rows),
                                                                    len(rows)), file=sys.stderr)
    cpus = len(os.sched_getaffinity(0))
    failed, stopped = [], False
    if rows and arguments.slurm:
        status = run_slurm(train, directory, rows, arguments.steps, arguments.threads or 1)
        if status != 0:
            print("korvel-sweep: sbatch ended with status %d" % status, file=sys.stderr)
    elif rows:
        jobs = arguments.jobs or min(cpus, len(rows))
        threads = arguments.threads or max(1, cpus // jobs)
        failed, stopped = run_pool(train, directory, rows, arguments.steps, jobs, threads)
    if stopped:
        print("korvel-sweep: stopped; rerun the same command to continue", file=sys.stderr)
        return STOPPED
    complete = [r for r in all_rows if finished(os.path.join(directory, "run-%d" % r), arguments.steps)]
    unfinished = [r for r in all_rows if r not in complete]
    for row in unfinished:
        status = dict(failed).get(row)
        print("korvel-sweep: run-%d did not finish%s (see %s)" %
              (row, "" if status is None else " (status %d)" % status,
               os.path.join(directory, "run-%d" % row, "err.txt")), file=sys.stderr)
    summary_status = summarise(directory, complete)
    return 1 if unfinished or summary_status != 0 else 0


def summarise(directory, rows):
    """korvel-summary of the finished runs: summary.csv, runs.csv, summary/."""
    if not rows:
        return 1
    summary = beside_me("korvel-summary")
    command = [summary, "--output", os.path.join(directory, "runs.csv"), "--groups",
               os.path.join(directory, "summary.csv"), "--pictures", os.path.join(directory, "summary")]
    command += [os.path.join(directory, "run-%d" % r) for r in rows]
    return subprocess.run(command).returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
