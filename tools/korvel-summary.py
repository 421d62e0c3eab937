#!/usr/bin/python3
"""The runs of a sweep side by side.

    korvel-summary [--output FILE] [--groups FILE] [--pictures DIR] RUNDIR...

Each RUNDIR is the directory of one korvel-train run, which holds its metrics JSON as
RUNDIR/metrics.json (korvel-train --metrics RUNDIR/metrics.json) and, where the trainer
wrote it, its parameters as RUNDIR/params.toml. The CSV (to FILE, else stdout) has one line
per run, in the order given: the directory, the parameters (the union over the runs, in
the order first met; empty where a run has none), the seed, the closing step and the
closing measurement's statistics under the names the metrics JSON gives them: the spot
map's as spot_NAME (its "spot" object, or the measurement's top level in files written
before it), each further group's as GROUP_NAME (gratings_smoothness_deg, ...,
ocular_dominance_mean), and right_eye_has_seen as true or false. Lists such as the
histograms are left out; a statistic the trainer could not define (null) is an empty
field. Numbers are written as Python reads them, exactly (the shortest text that reads
back as the same double).

With --groups FILE, FILE has one line per group of runs whose parameters are the same
(all but the seed), in the order first met: the parameters, count, and NAME_mean and
NAME_sd (the sample standard deviation, n - 1; empty for one run) of every numeric
closing statistic, over the runs where it is defined.

With --pictures DIR, DIR/NAME.png for each parameter NAME whose value differs between the
runs: one panel per closing statistic (right_eye_has_seen left out) against that
parameter's value, one point per run.

Exit status: 0 written; 1 a run directory or file that cannot be read; 2 wrong arguments;
3 --pictures without matplotlib (the CSV is written first). The reason goes to stderr.
"""
import argparse
import csv
import io
import json
import math
import os
import sys

try:
    import tomllib
except ImportError:  # Python before 3.11: params.toml cannot be read
    tomllib = None

MATPLOTLIB_MISSING = 3


class RunError(Exception):
    pass


def text_of(value):
    """A parameter or metric as CSV text: numbers exactly, null empty."""
    if value is None:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, float):
        return repr(value) if math.isfinite(value) else ""
    return str(value)


def flattened(table, prefix=""):
    """The scalar entries of a TOML or JSON table as (name, value), nested tables as a.b."""
    items = []
    for key, value in table.items():
        name = prefix + key
        if isinstance(value, dict):
            items += flattened(value, name + ".")
        elif not isinstance(value, list):
            items.append((name, value))
    return items


def read_run(directory):
    """(parameters, seed, step, metrics) of one run: lists of (name, value) and two scalars."""
    metrics_path = os.path.join(directory, "metrics.json")
    try:
        with open(metrics_path, encoding="utf-8") as file:
            document = json.load(file)
        measurements = document["measurements"]
        closing = measurements[-1]
    except (OSError, ValueError, KeyError, IndexError, TypeError) as error:
        raise RunError("cannot read the metrics of %s: %s" % (metrics_path, error))

    parameters = []
    params_path = os.path.join(directory, "params.toml")
    if os.path.exists(params_path):
        if tomllib is None:
            raise RunError("cannot read %s: this Python has no tomllib (3.11 or later)" % params_path)
        try:
            with open(params_path, "rb") as file:
                parameters = flattened(tomllib.load(file))
        except (OSError, ValueError) as error:
            raise RunError("cannot read %s: %s" % (params_path, error))
    elif isinstance(document.get("parameters"), dict):
        parameters = flattened(document["parameters"])
    seed = document.get("seed")
    if seed is None:
        seed = dict(parameters).get("seed")
    parameters = [(name, value) for name, value in parameters if name != "seed"]

    # The spot map's statistics stand at the top of a measurement and, since the trainer
    # wrote its "spot" object too, there again: one column each. Another value at the top
    # that is no spot statistic (right_eye_has_seen) keeps its own name.
    spot = closing.get("spot")
    metrics = {}
    for key, value in closing.items():
        if key in ("step", "parameters"):  # the parameters are columns of their own
            continue
        if isinstance(value, dict):
            items = [("%s_%s" % (key, name), v) for name, v in flattened(value)]
        elif isinstance(value, list):
            continue
        elif not isinstance(spot, dict) or key in spot:
            items = [("spot_" + key, value)]
        else:
            items = [(key, value)]
        for name, v in items:
            metrics.setdefault(name, v)
    return parameters, seed, closing.get("step"), list(metrics.items())


def union(lists):
    """The names of all (name, value) lists, in the order first met."""
    names = []
    for items in lists:
        for name, _ in items:
            if name not in names:
                names.append(name)
    return names


def summary_table(directories):
    """The header and one row of texts per run; raises RunError."""
    runs = [read_run(directory) for directory in directories]
    parameter_names = union(run[0] for run in runs)
    metric_names = union(run[3] for run in runs)
    header = ["dir"] + parameter_names + ["seed", "steps"] + metric_names
    rows = []
    for directory, (parameters, seed, step, metrics) in zip(directories, runs):
        p, m = dict(parameters), dict(metrics)
        rows.append([directory] + [text_of(p.get(n)) for n in parameter_names] + [text_of(seed), text_of(step)] +
                    [text_of(m.get(n)) for n in metric_names])
    # Yes-or-no values (right_eye_has_seen) are columns, not panels of the pictures.
    flags = {name for run in runs for name, value in run[3] if isinstance(value, bool)}
    return header, rows, parameter_names, [n for n in metric_names if n not in flags]


def group_table(header, rows, parameter_names, metric_names):
    """One row per group of runs with the same parameters (all but the seed), in the order
    first met: the parameters, count, then NAME_mean and NAME_sd (the sample standard
    deviation, empty for a single run) of every numeric closing statistic."""
    columns = [header.index(n) for n in parameter_names]
    groups = {}
    for row in rows:
        groups.setdefault(tuple(row[c] for c in columns), []).append(row)
    out_header = list(parameter_names) + ["count"]
    for name in metric_names:
        out_header += [name + "_mean", name + "_sd"]
    out_rows = []
    for key, members in groups.items():
        line = list(key) + [str(len(members))]
        for name in metric_names:
            values = [as_number(row[header.index(name)]) for row in members]
            values = [v for v in values if v is not None]
            mean = sum(values) / len(values) if values else None
            sd = math.sqrt(sum((v - mean) ** 2 for v in values) / (len(values) - 1)) if len(values) > 1 else None
            line += [text_of(mean), text_of(sd)]
        out_rows.append(line)
    return out_header, out_rows


def as_number(text):
    try:
        value = float(text)
    except ValueError:
        return None
    return value if math.isfinite(value) else None


def draw_pictures(header, rows, parameter_names, metric_names, out_dir):
    """One picture per varied parameter; returns the files written."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    os.makedirs(out_dir, exist_ok=True)
    written = []
    for name in parameter_names:
        column = header.index(name)
        values = [row[column] for row in rows]
        if len(set(values)) < 2:
            continue
        numbers = [as_number(v) for v in values]
        categorical = any(n is None for n in numbers)
        if categorical:
            categories = sorted(set(values))
            xs = [categories.index(v) for v in values]
        else:
            xs = numbers
        columns = min(4, len(metric_names))
        lines = max(1, math.ceil(len(metric_names) / columns))
        figure, axes = plt.subplots(lines, columns, figsize=(3.2 * columns, 2.6 * lines), dpi=100,
                                    squeeze=False, constrained_layout=True)
        for index, axis in enumerate(axes.flat):
            if index >= len(metric_names):
                axis.set_visible(False)
                continue
            metric = metric_names[index]
            ys = [as_number(row[header.index(metric)]) for row in rows]
            points = [(x, y) for x, y in zip(xs, ys) if y is not None]
            axis.plot([p[0] for p in points], [p[1] for p in points], "o", color="#c0392b", markersize=4)
            axis.set_title(metric, fontsize=9)
            axis.set_xlabel(name, fontsize=8)
            axis.tick_params(labelsize=7)
            axis.grid(True, color="#e4e4e4")
            if categorical:
                axis.set_xticks(range(len(categories)))
                axis.set_xticklabels(categories)
        figure.suptitle("closing metrics against %s, one point per run (%d runs)" % (name, len(rows)), fontsize=11)
        path = os.path.join(out_dir, name + ".png")
        temporary = "%s.tmp-%d" % (path, os.getpid())
        figure.savefig(temporary, format="png")
        plt.close(figure)
        os.replace(temporary, path)
        written.append(path)
    return written


def main(argv):
    parser = argparse.ArgumentParser(prog="korvel-summary", description="The runs of a sweep side by side, as CSV.")
    parser.add_argument("--output", metavar="FILE", help="write the CSV to FILE instead of stdout")
    parser.add_argument("--pictures", metavar="DIR", help="one PNG per varied parameter into DIR")
    parser.add_argument("--groups", metavar="FILE",
                        help="also write one CSV line per group of runs that differ only in the seed to FILE")
    parser.add_argument("runs", nargs="+", metavar="RUNDIR")
    arguments = parser.parse_args(argv)
    try:
        header, rows, parameter_names, metric_names = summary_table(arguments.runs)
    except RunError as error:
        print("korvel-summary: %s" % error, file=sys.stderr)
        return 1
    text = io.StringIO()
    writer = csv.writer(text, lineterminator="\n")
    writer.writerow(header)
    writer.writerows(rows)
    if arguments.output:
        temporary = "%s.tmp-%d" % (arguments.output, os.getpid())
        try:
            with open(temporary, "w", encoding="utf-8") as file:
                file.write(text.getvalue())
            os.replace(temporary, arguments.output)
        except OSError as error:
            print("korvel-summary: cannot write %s: %s" % (arguments.output, error), file=sys.stderr)
            return 1
    else:
        sys.stdout.write(text.getvalue())
    if arguments.groups:
        group_header, group_rows = group_table(header, rows, parameter_names, metric_names)
        text = io.StringIO()
        writer = csv.writer(text, lineterminator="\n")
        writer.writerow(group_header)
        writer.writerows(group_rows)
        temporary = "%s.tmp-%d" % (arguments.groups, os.getpid())
        try:
            with open(temporary, "w", encoding="utf-8") as file:
                file.write(text.getvalue())
            os.replace(temporary, arguments.groups)
        except OSError as error:
            print("korvel-summary: cannot write %s: %s" % (arguments.groups, error), file=sys.stderr)
            return 1
    if arguments.pictures:
        try:
            import matplotlib  # noqa: F401
        except ImportError:
            print("korvel-summary: --pictures needs matplotlib (Debian package python3-matplotlib)", file=sys.stderr)
            return MATPLOTLIB_MISSING
        try:
            draw_pictures(header, rows, parameter_names, metric_names, arguments.pictures)
        except OSError as error:
            print("korvel-summary: cannot write the pictures: %s" % error, file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
