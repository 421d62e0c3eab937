#!/usr/bin/python3
"""Varies one parameter of a korvel network and plots map statistics against it.

    PYTHONPATH=build/python /usr/bin/python3 examples/statistic_sweep.py \
        --parameter GammaInh --values 0.5 0.7 0.9 1.1 --steps 2000

For each value one network is constructed from the same seed with that parameter set (the
others at their defaults), trained for --steps iterations and measured; the grating map's
smoothness and pinwheel density and the spot map's smoothness are plotted against the
value into statistic-sweep.png in --out.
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
    parser.add_argument("--parameter", default="GammaInh")
    parser.add_argument("--values", type=float, nargs="+", default=[0.5, 0.7, 0.9, 1.1])
    parser.add_argument("--steps", type=int, default=2000)
    parser.add_argument("--out", default=".")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    rows = []
    for value in args.values:
        net = korvel.Network(seed=args.seed, params={args.parameter: value})
        net.train(args.steps)
        m = net.measure()
        rows.append((value, m["gratings"]["smoothness_deg"], m["gratings"]["pinwheel_density"],
                     m["spot"]["smoothness_deg"]))
        print("{} {} grating smoothness {:.2f} pinwheel density {:.3f} spot smoothness {:.2f}".format(
            args.parameter, *rows[-1]))
        del net  # one 228 MiB network at a time

    values = [r[0] for r in rows]
    fig, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=(6, 6))
    top.plot(values, [r[1] for r in rows], "o-", label="grating map")
    top.plot(values, [r[3] for r in rows], "s--", label="spot map")
    top.set_ylabel("smoothness (degrees)")
    top.legend()
    bottom.plot(values, [r[2] if not math.isnan(r[2]) else float("nan") for r in rows], "o-")
    bottom.set_ylabel("pinwheel density (grating map)")
    bottom.set_xlabel(args.parameter)
    fig.suptitle(f"Map statistics against {args.parameter}, {args.steps} iterations, seed {args.seed}")
    fig.savefig(os.path.join(args.out, "statistic-sweep.png"), dpi=80)
    plt.close(fig)


if __name__ == "__main__":
    main()
