#!/usr/bin/env python3
"""Expected `orivex rose --stats` output of the rose_*.orx fixtures.

An independent computation with numpy, run once when the fixtures were
written; its output files (rose_*.expected) are what the tests compare
with. Run from this folder: /usr/bin/python3 rose_expected.py

A plane "P" line gives the dip azimuth; its right-hand-rule strike is the
dip azimuth - 90, its dip direction the dip azimuth. Only symbol N (ordinary
data) counts. rose_strikes.csv holds the ordinary planes of rose_planes.orx
as right-hand-rule strikes and dips, so it shares rose_planes_strike.expected. Bins of width w from north: bin k holds k w <= d < (k+1) w.
The vector mean (Mardia 1972): atan2(sum sin, sum cos), the circular
standard deviation sqrt(-2 ln Rbar) in degrees; for axial data (a
bidirectional rose) of the doubled angles, both halved.
"""
import numpy as np


def directions(path, of):
    values = []
    with open(path) as f:
        next(f)
        for line in f:
            parts = line.split()
            angle, letter, symbol = float(parts[0]), parts[2], parts[3]
            if symbol != "N":
                continue
            if letter == "L":
                values.append(angle)
            elif of == "strike":
                values.append(angle - 90.0)
            else:
                values.append(angle)
    return np.mod(np.array(values), 360.0)


def rose_lines(values, width, bidirectional):
    counted = np.concatenate([values, np.mod(values + 180.0, 360.0)]) if bidirectional else values
    edges = np.arange(0, 360 + width, width)
    counts, _ = np.histogram(counted, bins=edges)
    lines = [f"{int(edges[k])} {int(edges[k + 1])} {counts[k]}" for k in range(len(counts))]
    if len(values) == 0:
        return lines + ["mean direction undefined"]
    factor = 2.0 if bidirectional else 1.0
    radians = np.radians(values * factor)
    c, s = np.cos(radians).sum(), np.sin(radians).sum()
    rbar = np.hypot(c, s) / len(values)
    mean = np.mod(np.degrees(np.arctan2(s, c)) / factor, 360.0 / factor)
    sd = np.degrees(np.sqrt(-2.0 * np.log(rbar))) / factor
    text = f"{mean:.1f}/{mean + 180.0:.1f}" if bidirectional else f"{mean:.1f}"
    return lines + [f"mean direction {text} degrees, circular standard deviation {sd:.1f} degrees"]


cases = [
    ("rose_planes.orx", "strike", 10, True, "rose_planes_strike.expected"),
    ("rose_planes.orx", "dip-direction", 30, False, "rose_planes_dipdir30.expected"),
    ("rose_lines.orx", "trend", 20, False, "rose_lines_trend20.expected"),
]
for data, of, width, bidirectional, output in cases:
    with open(output, "w") as f:
        f.write("\n".join(rose_lines(directions(data, of), width, bidirectional)) + "\n")
