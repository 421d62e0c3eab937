#!/usr/bin/python3
"""An orientation map's power by band of spatial frequency.

    korvel-bands [--cycles N] RUNDIR...

Each RUNDIR is the directory of one korvel-train run. Its log (RUNDIR/log) ends with the
run's last orientation map: the last "Selectivity testing" block, side rows of side
preferred angles in radians. Written to stdout as CSV, one line per run, in the order given:

    run, side, hypercolumn_units, band_cycles, hypercolumn_units_within_band,
    power_within_band, power_next_band, power_beyond

The power spectrum is that of exp(2i angle) over the map, at wave vectors k with
components -side/2 ... side/2 - 1 (cycles across the map). hypercolumn_units is the
trainer's hypercolumn size: side over the power-weighted mean of |k| over the whole
spectrum but k = 0. hypercolumn_units_within_band is the same over the rings
0 < |k| <= N only (N = --cycles, default 9): the map's large-scale structure without what
is finer. power_within_band, power_next_band and power_beyond are the shares of the power
(but k = 0) at 0 < |k| <= N, N < |k| <= 2N and |k| > 2N. The log's angles carry three
decimals, so hypercolumn_units agrees with the trainer's to about a thousandth.

Needs NumPy. Exit status: 0 written; 1 a log that cannot be read or holds no map;
2 wrong arguments. The reason goes to stderr.
"""
import argparse
import csv
import os
import sys

import numpy

MAP_HEADER = "Selectivity testing"


def last_map(log_path):
    """The last orientation map of a run log, side x side angles, or None."""
    with open(log_path) as log:
        lines = log.read().split("\n")
    starts = [i for i, line in enumerate(lines) if line.startswith(MAP_HEADER)]
    if not starts:
        return None
    rows = []
    for line in lines[starts[-1] + 1:]:
        fields = line.split()
        try:
            values = [float(field) for field in fields]
        except ValueError:
            break
        if not values or (rows and len(values) != len(rows[0])):
            break
        rows.append(values)
        if len(rows) == len(rows[0]):
            break
    if not rows or len(rows) != len(rows[0]):
        return None
    return numpy.array(rows)


def band_statistics(angles, cycles):
    """The statistics of one map (see the top), in the CSV's order after band_cycles."""
    side = angles.shape[0]
    power = numpy.abs(numpy.fft.fftshift(numpy.fft.fft2(numpy.exp(2j * angles)))) ** 2
    k = numpy.arange(side) - side // 2
    radius = numpy.sqrt(k[:, None] ** 2 + k[None, :] ** 2)
    outside_zero = radius > 0
    total = power[outside_zero].sum()

    def hypercolumn(rings):
        return side / ((radius[rings] * power[rings]).sum() / power[rings].sum())

    within = outside_zero & (radius <= cycles)
    return (hypercolumn(outside_zero), hypercolumn(within), power[within].sum() / total,
            power[(radius > cycles) & (radius <= 2 * cycles)].sum() / total, power[radius > 2 * cycles].sum() / total)


def main(argv):
    parser = argparse.ArgumentParser(prog="korvel-bands", description="An orientation map's power by band.")
    parser.add_argument("--cycles", type=int, default=9, help="the band's largest |k|, cycles across the map")
    parser.add_argument("runs", nargs="+", metavar="RUNDIR")
    options = parser.parse_args(argv)
    if options.cycles < 1:
        parser.error("--cycles must be a whole number of at least 1")
    lines = []
    for run in options.runs:
        log_path = os.path.join(run, "log")
        try:
            angles = last_map(log_path)
        except OSError as error:
            print("korvel-bands: %s: %s" % (log_path, error.strerror), file=sys.stderr)
            return 1
        if angles is None:
            print("korvel-bands: %s: no orientation map" % log_path, file=sys.stderr)
            return 1
        statistics = band_statistics(angles, options.cycles)
        lines.append([run, angles.shape[0], repr(float(statistics[0])), options.cycles] +
                     [repr(float(x)) for x in statistics[1:]])
    writer = csv.writer(sys.stdout, lineterminator="\n")
    writer.writerow(["run", "side", "hypercolumn_units", "band_cycles", "hypercolumn_units_within_band",
                     "power_within_band", "power_next_band", "power_beyond"])
    writer.writerows(lines)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
