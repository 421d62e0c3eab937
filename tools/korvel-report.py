#!/usr/bin/python3
"""Plots of a korvel-train run against the iteration, for its report page.

    korvel-report.py DATA.json OUT.png

DATA.json is the report-data.json that korvel-train --pictures writes: {"run": ...,
"measurements": [{"step": S, "spot": {...}, "gratings": {...}}, ...]}, null where a number
is undefined. OUT.png gets three panels: smoothness, pinwheel density and mean selectivity
against the iteration, spot and grating maps alike where both have the number. It is written
under a temporary name and renamed into place.

Exit status: 0 written; 3 matplotlib cannot be imported; 1 any other failure; 2 wrong
arguments. The reason goes to stderr, one line.
"""
import json
import math
import os
import sys

MATPLOTLIB_MISSING = 3


def series(measurements, kind, key):
    """The values of one number over the measurements, nan where it is undefined."""
    values = []
    for measurement in measurements:
        value = measurement.get(kind, {}).get(key)
        values.append(math.nan if value is None else float(value))
    return values


def plot(data, out):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    measurements = data["measurements"]
    steps = [m["step"] for m in measurements]
    panels = [
        ("smoothness_deg", "smoothness (degrees)", "mean orientation difference of neighbours", ("spot", "gratings")),
        ("pinwheel_density", "pinwheel density", "pinwheels per hypercolumn area \u039b\u00b2", ("spot", "gratings")),
        ("mean_selectivity", "mean selectivity", "grating selectivity of the responsive units", ("gratings",)),
    ]
    styles = {"spot": dict(color="#404040", marker="o", label="spot map"),
              "gratings": dict(color="#c0392b", marker="s", label="grating map")}
    figure, axes = plt.subplots(1, len(panels), figsize=(12, 3.8), dpi=100, constrained_layout=True)
    for ax, (key, label, meaning, kinds) in zip(axes, panels):
        for kind in kinds:
            ax.plot(steps, series(measurements, kind, key), markersize=3.5, linewidth=1.4, **styles[kind])
        if key == "pinwheel_density":
            ax.axhline(math.pi, color="#7f8c8d", linestyle=":", linewidth=1, label="\u03c0")
        ax.set_title(meaning, fontsize=9, color="#505050")
        ax.set_xlabel("iteration")
        ax.set_ylabel(label)
        ax.grid(True, color="#e4e4e4")
        ax.legend(fontsize=8)
    figure.suptitle("%s: measurements against the iteration" % data.get("run", "run"), fontsize=11)

    temporary = "%s.tmp-%d" % (out, os.getpid())
    try:
        figure.savefig(temporary, format="png", metadata={"Software": None})
        os.replace(temporary, out)
    finally:
        if os.path.exists(temporary):
            os.remove(temporary)


def main(argv):
    if len(argv) != 3:
        print("usage: korvel-report.py DATA.json OUT.png", file=sys.stderr)
        return 2
    try:
        import matplotlib  # noqa: F401  (only to tell a missing library from other failures)
    except ImportError as error:
        print("matplotlib is missing (%s)" % error, file=sys.stderr)
        return MATPLOTLIB_MISSING
    try:
        with open(argv[1], encoding="utf-8") as data_file:
            data = json.load(data_file)
        plot(data, argv[2])
    except Exception as error:  # one line for the trainer's warning, not a traceback
        print("cannot draw %s: %s" % (argv[2], error), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
