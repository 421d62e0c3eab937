#!/usr/bin/python3
"""Trains a korvel network and plots its receptive fields and its orientation map.

    PYTHONPATH=build/python /usr/bin/python3 examples/receptive_fields.py --steps 2000

Writes receptive-fields.png (the left afferent weight windows of every 6th unit of the
map area, on one blue-white-red scale) and orientation-map.png (the grating map:
preferred orientation as hue, selectivity as brightness) into --out. Both have the axes of
the window and of korvel-train's pictures: unit rows (and retina rows) along x, columns down.
"""
import argparse
import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.colors
import matplotlib.pyplot as plt
import numpy as np

import korvel


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--steps", type=int, default=2000)
    parser.add_argument("--out", default=".")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    net = korvel.Network(seed=args.seed)
    net.train(args.steps, progress=lambda step: step % 100 == 0 and print(f"step {step}", flush=True))

    # Receptive fields: each unit's left weight window, where it lies on the retina. Unit
    # rows run along x (the tile of unit row r in panel column i), and within a tile retina
    # rows too: the arrays, indexed [row, column], are shown transposed.
    units = range(18, 54, 6)
    windows = {(r, c): net.afferent_window(r, c, "left") for r in units for c in units}
    limit = max(np.abs(w).max() for w, _ in windows.values())
    fig, axes = plt.subplots(len(units), len(units), figsize=(8, 8))
    for i, r in enumerate(units):
        for j, c in enumerate(units):
            window, (row0, col0) = windows[(r, c)]
            ax = axes[j, i]
            ax.imshow(window.T, cmap="bwr", vmin=-limit, vmax=limit,
                      extent=(row0 - 0.5, row0 + window.shape[0] - 0.5, col0 + window.shape[1] - 0.5, col0 - 0.5))
            ax.set_xticks([])
            ax.set_yticks([])
            ax.set_title(f"({r}, {c})", fontsize=7)
    fig.suptitle(f"Left receptive fields, seed {net.seed}, step {net.step}")
    fig.savefig(os.path.join(args.out, "receptive-fields.png"), dpi=80)
    plt.close(fig)

    # The grating map in colour: hue = preference / pi, brightness = selectivity.
    m = net.measure()
    selectivity = m["grating_selectivity"]
    hsv = np.stack([m["grating_preference"] / np.pi, np.ones_like(selectivity),
                    selectivity / max(selectivity.max(), 1e-12)], axis=-1)
    fig, ax = plt.subplots(figsize=(5, 5))
    first = m["margin"]
    side = selectivity.shape[0]
    # Unit rows along x, columns down: the map's [row, column] arrays transposed.
    ax.imshow(matplotlib.colors.hsv_to_rgb(hsv).transpose(1, 0, 2),
              extent=(first - 0.5, first + side - 0.5, first + side - 0.5, first - 0.5))
    ax.set_xlabel("unit row")
    ax.set_ylabel("unit column")
    g = m["gratings"]
    ax.set_title(f"Orientation map, step {m['step']}: {g['pinwheels']} pinwheels, "
                 f"mean selectivity {g['mean_selectivity']:.3f}", fontsize=9)
    fig.savefig(os.path.join(args.out, "orientation-map.png"), dpi=80)
    plt.close(fig)


if __name__ == "__main__":
    main()
