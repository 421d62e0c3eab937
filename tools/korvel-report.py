#!/usr/bin/python3
"""Plots of a korvel-train run against the iteration, for its report page.

    korvel-report.py DATA.json OUT.png

DATA.json is the report-data.json that korvel-train --pictures writes: {"run": ...,
"measurements": [{"step": S, "spot": {...}, "gratings": {...}, "wiring": {...},
"change_to_closing_deg": D}, ...]}, null where a number is undefined. OUT.png gets five
panels against the iteration: smoothness, pinwheel density and mean selectivity (spot and
grating maps alike where both have the number), the lateral wiring's mean orientation
difference (excitatory core and inhibitory ring) and the grating map's change to the closing
one; 45 degrees marks unrelated orientations in the last two. It is written under a
temporary name and renamed into place.

Exit status: 0 written; 3 matplotlib cannot be imported; 1 any other failure; 2 wrong
arguments. The reason goes to stderr, one line.
"""
import json
import math
import os
import sys

MATPLOTLIB_MISSING = 3


def series(measurements, *path):
    """The values of one number over the measurements, found by its path of keys; nan where
    it is undefined or missing."""
    values = []
    for measurement in measurements:
        value = measurement
        for key in path:
            value = value.get(key) if isinstance(value, dict) else None
        values.append(math.nan if value is None else float(value))
    return values


def plot(data, out):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    measurements = data["measurements"]
    steps = [m["step"] for m in measurements]
    spot = dict(color="#404040", marker="o", label="spot map")
    gratings = dict(color="#c0392b", marker="s", label="grating map")
    # label, meaning, [(path of keys, style)], a reference line (value, its label) or None
    panels = [
        ("smoothness (degrees)", "mean orientation difference of neighbours",
         [(("spot", "smoothness_deg"), spot), (("gratings", "smoothness_deg"), gratings)], None),
        ("pinwheel density", "pinwheels per hypercolumn area \u039b\u00b2",
         [(("spot", "pinwheel_density"), spot), (("gratings", "pinwheel_density"), gratings)], (math.pi, "\u03c0")),
        ("mean selectivity", "grating selectivity of the responsive units",
         [(("gratings", "mean_selectivity"), gratings)], None),
        ("mean difference (degrees)", "lateral weight mass by the orientation difference it joins",
         [(("wiring", "excitatory", "mean_difference_deg"), dict(color="#27ae60", marker="^", label="excitatory core")),
          (("wiring", "inhibitory", "mean_difference_deg"), dict(color="#2c3e50", marker="v", label="inhibitory ring"))],
         (45, "unrelated")),
        ("change (degrees)", "grating map's mean orientation change to the closing map",
         [(("change_to_closing_deg",), gratings)], (45, "unrelated")),
    ]
    figure, grid = plt.subplots(2, 3, figsize=(12, 7.2), dpi=100, constrained_layout=True)
    axes = list(grid.flat)
    axes[-1].axis("off")
    for ax, (label, meaning, lines, reference) in zip(axes, panels):
        for path, style in lines:
            ax.plot(steps, series(measurements, *path), markersize=3.5, linewidth=1.4, **style)
        if reference:
            ax.axhline(reference[0], color="#7f8c8d", linestyle=":", linewidth=1, label=reference[1])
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
