#!/usr/bin/python3
"""Varies the training length of a korvel network and plots map statistics against it.

    PYTHONPATH=build/python /usr/bin/python3 examples/statistic_sweep.py --steps 0 500 1000 2000

One network is trained on and measured at each number of iterations in --steps; the grating
map's smoothness and pinwheel density, and the spot map's smoothness, are plotted against
it into statistic-sweep.png in --out. Each point is a measurement of its own, so the same
loop serves any other quantity a network can be given.
"""
import argparse
import math
import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt

import korvel


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--steps", type=int, nargs="+", default=[0, 250, 500, 1000, 2000])
    parser.add_argument("--out", default=".")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    net = korvel.Network(seed=args.seed)
    rows = []
    for steps in sorted(args.steps):
        net.train(steps - net.step)
        m = net.measure()
        rows.append((net.step, m["gratings"]["smoothness_deg"], m["gratings"]["pinwheel_density"],
                     m["spot"]["smoothness_deg"]))
        print("step {} grating smoothness {:.2f} pinwheel density {:.3f} spot smoothness {:.2f}".format(*rows[-1]))

    steps = [r[0] for r in rows]
    fig, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=(6, 6))
    top.plot(steps, [r[1] for r in rows], "o-", label="grating map")
    top.plot(steps, [r[3] for r in rows], "s--", label="spot map")
    top.set_ylabel("smoothness (degrees)")
    top.legend()
    bottom.plot(steps, [r[2] if not math.isnan(r[2]) else float("nan") for r in rows], "o-")
    bottom.set_ylabel("pinwheel density (grating map)")
    bottom.set_xlabel("training iterations")
    fig.suptitle(f"Map statistics against training, seed {args.seed}")
    fig.savefig(os.path.join(args.out, "statistic-sweep.png"), dpi=80)
    plt.close(fig)


if __name__ == "__main__":
    main()
