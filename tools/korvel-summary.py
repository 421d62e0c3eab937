#!/usr/bin/python3
"""The runs of a sweep side by side.

    korvel-summary [--output FILE] [--groups FILE] [--pictures DIR] [--selectivity-scale X] RUNDIR...

Each RUNDIR is the directory of one korvel-train run, which holds its metrics JSON as
RUNDIR/metrics.json (korvel-train --metrics RUNDIR/metrics.json) and, where the trainer
wrote it, its parameters as RUNDIR/params.toml. The CSV (to FILE, else stdout) has one line
per run, in the order given: the directory, the parameters (the union over the runs, in
the order first met; empty where a run has none, but the sheet and input parameters, which a
run on the default sheet or inputs does not record, show their defaults beside runs that
record them), the seed, the closing step and the
closing measurement's statistics under the names the metrics JSON gives them: the spot
map's as spot_NAME (its "spot" object, or the measurement's top level in files written
before it), each further group's as GROUP_NAME (gratings_smoothness_deg, ...,
ocular_dominance_mean, wiring_excitatory_mean_difference_deg), change_to_closing_deg and
right_eye_has_seen as true or false. Lists such as the
histograms are left out; a statistic the trainer could not define (null) is an empty
field. Numbers are written as Python reads them, exactly (the shortest text that reads
back as the same double).

With --groups FILE, FILE has one line per group of runs whose parameters are the same
(all but the seed), in the order first met: the parameters, count, and NAME_mean and
NAME_sd (the sample standard deviation, n - 1; empty for one run) of every numeric
closing statistic, over the runs where it is defined; and flags: "MAP biased" where a map's
mean orientation_bias (|mean of exp(2i angle)| over its responsive units: 0 balanced, 1 all
one orientation) is over 0.5, "MAP collapsed" where its mean weak_fraction (the units whose
selectivity is under a tenth of the map's largest) is over 0.5, joined by "; ".

With --pictures DIR, DIR/NAME.png for each parameter NAME whose value differs between the
runs: one panel per closing statistic (right_eye_has_seen left out) against that
parameter's value, the mean and standard deviation over the runs at each value, one line
per level of the first other varied parameter. Where the runs wrote unit tables
(RUNDIR/units.csv), DIR/grating-maps.png sets each group's grating map (its smallest
seed) side by side: hue the preference, brightness the selectivity over one scale common
to all maps (the largest shown, or --selectivity-scale X), each labelled with its varied
parameters.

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
            # Groups within a group (the wiring's) join their names with "_" too.
            items = [("%s_%s" % (key, name.replace(".", "_")), v) for name, v in flattened(value)]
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


# The input parameters and their defaults. A run on the default inputs records none of
# them (params.toml, metrics); beside runs that do, it shows these values, so that every
# row names its input.
INPUT_DEFAULTS = {"Input": "spots", "SpotCount": 1, "InputImages": "", "InputImagesRight": "", "InputFilter": "none",
                  "FilterCentreSigma": 1.0, "FilterSurroundSigma": 3.0, "InputGain": 4.0,
                  "AfferentNormalisation": "per-eye"}


# The sheet parameters and their defaults, recorded likewise only where one of them departs
# from its default; they come first, as in params.toml.
SHEET_DEFAULTS = {"CortexSize": 72, "RetinaSize": 24, "MapMargin": 18}


def with_defaults(runs):
    """The runs with the default of every sheet and input parameter that another run records
    filled in: the sheet's before the run's parameters, the inputs' after them."""
    recorded = {name for run in runs for name, _ in run[0]}
    filled = []
    for parameters, seed, step, metrics in runs:
        have = {name for name, _ in parameters}
        missing = lambda defaults: [(n, defaults[n]) for n in defaults if n in recorded and n not in have]
        parameters = missing(SHEET_DEFAULTS) + parameters + missing(INPUT_DEFAULTS)
        filled.append((parameters, seed, step, metrics))
    return filled


def summary_table(directories):
    """The header and one row of texts per run; raises RunError."""
    runs = with_defaults([read_run(directory) for directory in directories])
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


# A map is flagged where the mean over its group passes these (the trainer's report flags
# one run by the same bounds): biased when one orientation dominates it, collapsed when most
# of its units are barely selective.
BIASED_ABOVE = 0.5     # orientation_bias, |mean of exp(2i·angle)|: 0 balanced, 1 all one angle
COLLAPSED_ABOVE = 0.5  # weak_fraction: units under a tenth of the map's largest selectivity
def flags_of(means):
    """"spot biased", "gratings collapsed", ... of a group's means, joined by "; "."""
    flags = []
    for group in ("spot", "gratings"):
        bias = means.get(group + "_orientation_bias")
        weak = means.get(group + "_weak_fraction")
        if weak is not None and weak > COLLAPSED_ABOVE:
            flags.append(group + " collapsed")
        if bias is not None and bias > BIASED_ABOVE:
            flags.append(group + " biased")
    return "; ".join(flags)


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
    out_header.append("flags")
    out_rows = []
    for key, members in groups.items():
        line = list(key) + [str(len(members))]
        means = {}
        for name in metric_names:
            values = [as_number(row[header.index(name)]) for row in members]
            values = [v for v in values if v is not None]
            mean = sum(values) / len(values) if values else None
            sd = math.sqrt(sum((v - mean) ** 2 for v in values) / (len(values) - 1)) if len(values) > 1 else None
            means[name] = mean
            line += [text_of(mean), text_of(sd)]
        line.append(flags_of(means))
        out_rows.append(line)
    return out_header, out_rows


def as_number(text):
    try:
        value = float(text)
    except ValueError:
        return None
    return value if math.isfinite(value) else None


def mean_and_sd(values):
    """The mean and the sample standard deviation (0 for one value) of a non-empty list."""
    mean = sum(values) / len(values)
    sd = math.sqrt(sum((v - mean) ** 2 for v in values) / (len(values) - 1)) if len(values) > 1 else 0.0
    return mean, sd


def draw_pictures(header, rows, parameter_names, metric_names, out_dir, scale=None):
    """One picture per varied parameter, and the contact sheet of grating maps where the runs
    wrote unit tables; returns the files written."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    os.makedirs(out_dir, exist_ok=True)
    varied = [n for n in parameter_names if len({row[header.index(n)] for row in rows}) > 1]
    written = []
    for name in varied:
        column = header.index(name)
        values = [row[column] for row in rows]
        numbers = [as_number(v) for v in values]
        categorical = any(n is None for n in numbers)
        if categorical:
            categories = sorted(set(values))
            xs = [categories.index(v) for v in values]
        else:
            xs = numbers
        # One line per level of the first other varied parameter.
        others = [n for n in varied if n != name]
        line_of = [row[header.index(others[0])] for row in rows] if others else [""] * len(rows)
        lines_in_order = list(dict.fromkeys(line_of))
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
            for level in lines_in_order:
                points = {}
                for x, y, line in zip(xs, ys, line_of):
                    if y is not None and line == level:
                        points.setdefault(x, []).append(y)
                if not points:
                    continue
                at = sorted(points)
                stats = [mean_and_sd(points[x]) for x in at]
                axis.errorbar(at, [m for m, _ in stats], yerr=[d for _, d in stats], marker="o", markersize=3,
                              capsize=2, label="%s = %s" % (others[0], level) if others else None)
            axis.set_title(metric, fontsize=9)
            axis.set_xlabel(name, fontsize=8)
            axis.tick_params(labelsize=7)
            axis.grid(True, color="#e4e4e4")
            if categorical:
                axis.set_xticks(range(len(categories)))
                axis.set_xticklabels(categories)
            if others and index == 0:
                axis.legend(fontsize=6)
        figure.suptitle("closing metrics against %s, mean \u00b1 sd over the runs (%d runs)" % (name, len(rows)),
                        fontsize=11)
        written.append(save_figure(plt, figure, os.path.join(out_dir, name + ".png")))
    sheet = draw_contact_sheet(plt, header, rows, varied, out_dir, scale)
    if sheet:
        written.append(sheet)
    return written


def save_figure(plt, figure, path):
    temporary = "%s.tmp-%d" % (path, os.getpid())
    figure.savefig(temporary, format="png")
    plt.close(figure)
    os.replace(temporary, path)
    return path


def grating_image(units_path):
    """(preference, selectivity) arrays of a unit table, x along unit rows, y down unit columns."""
    import numpy as np

    with open(units_path, encoding="utf-8") as file:
        table = list(csv.DictReader(file))
    r = [int(u["row"]) for u in table]
    c = [int(u["col"]) for u in table]
    preference = np.zeros((max(c) - min(c) + 1, max(r) - min(r) + 1))
    selectivity = np.zeros_like(preference)
    for unit, row, col in zip(table, r, c):
        preference[col - min(c), row - min(r)] = float(unit["grating_preference"])
        selectivity[col - min(c), row - min(r)] = float(unit["grating_selectivity"])
    return preference, selectivity


def draw_contact_sheet(plt, header, rows, varied, out_dir, scale=None):
    """grating-maps.png: each group's grating map (its smallest seed's run) side by side, hue
    the preference, brightness the selectivity over one scale common to all (the largest
    selectivity of the maps shown, or `scale`); None where no run has a unit table."""
    import numpy as np
    from matplotlib.colors import hsv_to_rgb

    seed_column, dir_column = header.index("seed"), header.index("dir")
    firsts = {}
    for row in rows:
        key = tuple(row[header.index(n)] for n in varied)
        seed = as_number(row[seed_column])
        if key not in firsts or (seed is not None and seed < firsts[key][0]):
            firsts[key] = (seed if seed is not None else math.inf, row[dir_column])
    maps = []
    for key, (_, directory) in firsts.items():
        path = os.path.join(directory, "units.csv")
        if os.path.exists(path):
            maps.append((key, grating_image(path)))
    if not maps:
        return None
    common = scale or max(float(s.max()) for _, (_, s) in maps) or 1.0
    columns = min(4, len(maps))
    lines = math.ceil(len(maps) / columns)
    figure, axes = plt.subplots(lines, columns, figsize=(2.6 * columns, 2.9 * lines), dpi=100, squeeze=False,
                                constrained_layout=True)
    for axis in axes.flat:
        axis.set_axis_off()
    for axis, (key, (preference, selectivity)) in zip(axes.flat, maps):
        hsv = np.stack([preference / math.pi % 1.0, np.ones_like(preference),
                        np.clip(selectivity / common, 0.0, 1.0)], axis=-1)
        axis.imshow(hsv_to_rgb(hsv), interpolation="nearest")
        axis.set_title("\n".join("%s = %s" % (n, v) for n, v in zip(varied, key)) or "all runs", fontsize=8)
    figure.suptitle("grating maps, first seed of each group; brightness: selectivity / %.4g" % common, fontsize=10)
    return save_figure(plt, figure, os.path.join(out_dir, "grating-maps.png"))


def main(argv):
    parser = argparse.ArgumentParser(prog="korvel-summary", description="The runs of a sweep side by side, as CSV.")
    parser.add_argument("--output", metavar="FILE", help="write the CSV to FILE instead of stdout")
    parser.add_argument("--pictures", metavar="DIR", help="one PNG per varied parameter into DIR")
    parser.add_argument("--groups", metavar="FILE",
                        help="also write one CSV line per group of runs that differ only in the seed to FILE")
    parser.add_argument("--selectivity-scale", metavar="X", type=float,
                        help="the selectivity at full brightness in grating-maps.png (default: the largest)")
    parser.add_argument("runs", nargs="+", metavar="RUNDIR")
    arguments = parser.parse_args(argv)
    try:
        header, rows, parameter_names, metric_names = summary_table(arguments.runs)
    except RunError as error:
        print("korvel-summary: %s" % error, file=sys.stderr)
        return 1
    if arguments.selectivity_scale is not None and not arguments.selectivity_scale > 0:
        print("korvel-summary: --selectivity-scale needs a number > 0", file=sys.stderr)
        return 2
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
            draw_pictures(header, rows, parameter_names, metric_names, arguments.pictures,
                          arguments.selectivity_scale)
        except OSError as error:
            print("korvel-summary: cannot write the pictures: %s" % error, file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
