#!/usr/bin/env python3
"""orivex.dask at scale on a LocalCluster of this machine's cores (a
measurement, not a test):

1. N directions (10^9 by default) generated on the workers, block by block,
   and counted there by Kamb's method on grid 100; the time from the first
   task to the finished density.
2. At M (10^8): the same data counted in this process by orivex.density on
   numpy arrays (every core), and by orivex.dask on the cluster from blocks
   already held by the workers: the two densities must be the same bits,
   and the distributed path's time over the in-process one is its overhead.

Run from the top folder after tools/setup.sh build:
    PYTHONPATH=build/python /usr/bin/python3 bench/dask_scale.py [--n 1e9] [--m 1e8]
"""

import argparse
import os
import time

import dask
import dask.array as da
import numpy as np
from dask.distributed import Client, LocalCluster, wait

import orivex
import orivex.dask as od


def generated(n, chunk, seed):
    state = da.random.RandomState(seed)
    trend = state.uniform(0.0, 360.0, size=n, chunks=chunk)
    plunge = da.degrees(da.arcsin(state.uniform(0.0, 1.0, size=n, chunks=chunk)))
    return trend, plunge


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--n", type=float, default=1e9)
    parser.add_argument("--m", type=float, default=1e8)
    parser.add_argument("--chunk", type=float, default=4e6)
    parser.add_argument("--workers", type=int, default=os.cpu_count())
    arguments = parser.parse_args()
    n, m, chunk = int(arguments.n), int(arguments.m), int(arguments.chunk)
    options = dict(method="kamb", grid=100)

    # Other work on the machine slows every figure: the load is told with them.
    print("load average before: %.1f %.1f %.1f" % os.getloadavg())
    started = time.perf_counter()
    with LocalCluster(n_workers=arguments.workers, threads_per_worker=1, processes=True,
                      dashboard_address=None, memory_limit=0, silence_logs=40) as cluster, \
            Client(cluster) as client:
        client.wait_for_workers(arguments.workers)
        print(f"cluster of {arguments.workers} worker processes up in "
              f"{time.perf_counter() - started:.1f} s")

        if n > 0:
            trend, plunge = generated(n, chunk, 1)
            started = time.perf_counter()
            big = od.density(trend, plunge, total=n, **options)
            took = time.perf_counter() - started
            print(f"{n:.0e} generated and counted on the workers (kamb, grid 100, "
                  f"{n // chunk} blocks): {took:.1f} s, {n / took / 1e6:.0f} million a second, "
                  f"maximum {np.nanmax(big['values']):.4f} sigma")

        trend, plunge = generated(m, chunk, 2)
        local_trend, local_plunge = dask.compute(trend, plunge, scheduler="threads")
        started = time.perf_counter()
        alone = orivex.density(local_trend, local_plunge, **options)
        in_process = time.perf_counter() - started
        del local_trend, local_plunge
        held_trend, held_plunge = client.persist([trend, plunge])
        wait([held_trend, held_plunge])
        started = time.perf_counter()
        spread = od.density(held_trend, held_plunge, total=m, **options)
        distributed = time.perf_counter() - started
        same = spread["values"].tobytes() == alone["values"].tobytes()
        print(f"{m:.0e} in this process (orivex.density, every core): {in_process:.2f} s; "
              f"on the cluster from blocks held by the workers: {distributed:.2f} s "
              f"(overhead {100 * (distributed / in_process - 1):+.0f} %); the same bits: {same}")
    print("load average after: %.1f %.1f %.1f" % os.getloadavg())


if __name__ == "__main__":
    main()
