#!/usr/bin/env python3
"""Expected density estimates of stats_cluster.orx, stats_girdle.orx and
stats_horizontal.orx on the grid of 20: every datum against every node.

An independent computation with numpy, run once when the test was written;
its output, density_expected.json, is what the tests compare with the
--grid-out tables. Run from this folder with numpy (Debian python3-numpy):
    /usr/bin/python3 density_expected.py > density_expected.json

Nodes: x = 2a/n, y = 2b/n (east, north, the primitive circle of radius 1)
for whole a and b, n = 20, inside the circle; the equal-area projection
gives the colatitude 2 asin(r / sqrt 2). Estimates for N data, c = |u . x|:
Kamb (1959) c >= 1 - p, p = 9 / (N + 9), over sigma = sqrt(N p (1 - p));
Schmidt c >= 0.99 as per cent of N; the Fisher kernel, the sum of
exp(k (c - 1)), k = 2 (1 + N / 9), over sqrt(N (k/2 - 1) / k^2).
"""
import json
import math

import numpy as np

from stats_expected import read_orx, unit_vector

GRID = 20
FIXTURES = ["stats_cluster.orx", "stats_girdle.orx", "stats_horizontal.orx"]


def nodes():
    half = GRID // 2
    for b in range(-half, half + 1):
        for a in range(-half, half + 1):
            x, y = 2.0 * a / GRID, 2.0 * b / GRID
            r = math.hypot(x, y)
            if r > 1.0 + 1e-9:
                continue
            colatitude = 2.0 * math.asin(min(1.0, r / math.sqrt(2.0)))
            azimuth = math.atan2(x, y)
            yield a, b, np.array([math.sin(colatitude) * math.cos(azimuth),
                                  math.sin(colatitude) * math.sin(azimuth),
                                  math.cos(colatitude)])


def estimates(data):
    x = np.array([unit_vector(t, p) for t, p in data])
    n = len(data)
    p = 9.0 / (n + 9.0)
    k = 2.0 * (1.0 + n / 9.0)
    result = {"kamb": {}, "schmidt": {}, "fisher-kernel": {}}
    for a, b, u in nodes():
        c = np.abs(x @ u)
        key = "%d,%d" % (a, b)
        result["kamb"][key] = float(np.sum(c >= 1.0 - p) / math.sqrt(n * p * (1.0 - p)))
        result["schmidt"][key] = float(np.sum(c >= 0.99) / n * 100.0)
        result["fisher-kernel"][key] = float(
            np.sum(np.exp(k * (c - 1.0))) / math.sqrt(n * (k / 2.0 - 1.0) / (k * k)))
    return result


def main():
    expected = {}
    for name in FIXTURES:
        _, data, _, _, _ = read_orx(name)
        expected[name] = estimates(data)
    print(json.dumps(expected, indent=1, sort_keys=True))


if __name__ == "__main__":
    main()
