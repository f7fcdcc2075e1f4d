#!/usr/bin/env python3
"""ORIVEX beside an all-pairs numpy count of the same Kamb cap, in one run.

Makes N = 100,000 directions (half a cluster, half uniform; fixed seed),
writes them as a .ORX file, counts the Kamb cap (S = 3) at every node of
the grid of 100 with numpy, every datum against every node, and runs
`orivex stats FILE --method kamb --grid 100` on the same file; prints both
wall times (numpy's best of three, orivex's best of twenty: the machine is
shared), their ratio, `orivex --version`'s time (the start alone) and the
largest difference between the two grids (orivex's written by a further
run with --grid-out). The orivex time is the whole command: starting the
program, reading the file, every statistic and the report; numpy's is the
count alone, the data already in memory.

    /usr/bin/python3 bench/kamb_numpy_compare.py [build/orivex] [N]

(/usr/bin/python3 has Debian's python3-numpy.)
"""
import csv
import math
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

DEGREES_PER_RADIAN = 57.29577951


def directions(n, seed=42):
    rng = np.random.default_rng(seed)
    half = n // 2
    trend = np.concatenate([(120.0 + rng.normal(0.0, 13.0, half)) % 360.0,
                            rng.uniform(0.0, 360.0, n - half)])
    plunge = np.concatenate([np.clip(40.0 + rng.normal(0.0, 10.0, half), 0.0, 90.0),
                             90.0 - np.degrees(np.arccos(rng.uniform(0.0, 1.0, n - half)))])
    return np.round(trend, 2) % 360.0, np.clip(np.round(plunge, 2), 0.0, 90.0)


def unit_vectors(trend, plunge):
    azimuth = trend / DEGREES_PER_RADIAN
    colatitude = (90.0 - plunge) / DEGREES_PER_RADIAN
    return np.stack([np.sin(colatitude) * np.cos(azimuth),
                     np.sin(colatitude) * np.sin(azimuth), np.cos(colatitude)], axis=1)


def grid_nodes(grid):
    half = grid // 2
    keys, vectors = [], []
    for b in range(-half, half + 1):
        for a in range(-half, half + 1):
            x, y = 2.0 * a / grid, 2.0 * b / grid
            r = math.hypot(x, y)
            if r > 1.0 + 1e-9:
                continue
            colatitude = 2.0 * math.asin(min(1.0, r / math.sqrt(2.0)))
            azimuth = math.atan2(x, y)
            keys.append((a, b))
            vectors.append([math.sin(colatitude) * math.cos(azimuth),
                            math.sin(colatitude) * math.sin(azimuth), math.cos(colatitude)])
    return keys, np.array(vectors)


def numpy_kamb(data, nodes, sigma=3.0):
    n = len(data)
    p = sigma * sigma / (n + sigma * sigma)
    counts = np.empty(len(nodes))
    for start in range(0, len(nodes), 64):
        block = np.abs(nodes[start:start + 64] @ data.T)
        counts[start:start + 64] = np.sum(block >= 1.0 - p, axis=1)
    return counts / math.sqrt(n * p * (1.0 - p))


def main():
    orivex = sys.argv[1] if len(sys.argv) > 1 else "build/orivex"
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    grid = 100
    trend, plunge = directions(n)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "DATA.ORX")
        with open(path, "w", newline="") as f:
            f.write("Lower * generated\r\n")
            f.write("".join("%7.2f%7.2f L N\r\n" % (t, p) for t, p in zip(trend, plunge)))
        keys, nodes = grid_nodes(grid)
        data = unit_vectors(trend, plunge)
        numpy_runs = []
        for _ in range(3):
            start = time.perf_counter()
            expected = numpy_kamb(data, nodes)
            numpy_runs.append(time.perf_counter() - start)
        numpy_seconds = min(numpy_runs)

        # Timed as a user runs it, the whole command with its report; the
        # grid it counted is then written out once more to be compared.
        command = [orivex, "stats", path, "--method", "kamb", "--grid", str(grid)]
        def best_time(command, runs=20):
            times = []
            for _ in range(runs):
                start = time.perf_counter()
                subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
                times.append(time.perf_counter() - start)
            return min(times)

        orivex_seconds = best_time(command)
        start_seconds = best_time([orivex, "--version"])
        table = os.path.join(folder, "grid.csv")
        subprocess.run(command + ["--grid-out", table], check=True, stdout=subprocess.DEVNULL)
        got = {}
        with open(table) as f:
            for row in csv.DictReader(f):
                got[(round(float(row["x"]) * grid / 2), round(float(row["y"]) * grid / 2))] = \
                    float(row["value"])
    difference = max(abs(got[k] - v) for k, v in zip(keys, expected) if k in got)
    missing = sum(1 for k in keys if k not in got)
    print("N = %d, grid %d, %d nodes" % (n, grid, len(keys)))
    print("numpy all pairs   %8.3f s  (best of 3)" % numpy_seconds)
    print("orivex stats      %8.4f s  (best of 20, whole command)" % orivex_seconds)
    print("orivex --version  %8.4f s  (best of 20, the start alone)" % start_seconds)
    print("ratio             %8.1f" % (numpy_seconds / orivex_seconds))
    print("largest difference %.3g sigma, nodes missing %d" % (difference, missing))


if __name__ == "__main__":
    main()
