"""orivex.dask on a dask.distributed LocalCluster of worker processes: the
parts counted on the workers and pickled between them add up to the count
of one process, and the example of docs/scale.md prints the lines of
orivex stats. Each test is bounded in time, and the cluster is closed
whatever happens, so that a fault never leaves CI waiting."""

import json
import os
import signal
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import orivex

dask = pytest.importorskip("dask")
distributed = pytest.importorskip("distributed")
import dask.array as da  # noqa: E402

import orivex.dask as od  # noqa: E402

ORIVEX = os.environ["ORIVEX"]
DOCS = Path(__file__).resolve().parents[2] / "docs"
# The most any test may take, in seconds.
LIMIT = 90


@pytest.fixture(autouse=True)
def time_limit():
    def expired(signum, frame):
        raise TimeoutError(f"the test took more than {LIMIT} s")
    previous = signal.signal(signal.SIGALRM, expired)
    signal.alarm(LIMIT)
    yield
    signal.alarm(0)
    signal.signal(signal.SIGALRM, previous)


@pytest.fixture(scope="module")
def client():
    with dask.config.set({"distributed.comm.timeouts.connect": "20s"}):
        cluster = distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                                           dashboard_address=None, silence_logs=40)
        try:
            with distributed.Client(cluster, timeout=20) as connected:
                yield connected
        finally:
            cluster.close(timeout=20)


def generated(n, chunks, seed):
    """Uniform axes, generated block by block where they are counted."""
    state = da.random.RandomState(seed)
    trend = state.uniform(0.0, 360.0, size=n, chunks=chunks)
    plunge = da.degrees(da.arcsin(state.uniform(0.0, 1.0, size=n, chunks=chunks)))
    return trend, plunge


def test_a_million_directions_counted_on_the_workers_are_the_count_of_one_process(client):
    trend, plunge = generated(1_000_000, 83_333, 2024)
    local_trend, local_plunge = dask.compute(trend, plunge, scheduler="synchronous")
    for method in ("kamb", "fisher-kernel"):
        got = od.density(trend, plunge, method=method, grid=100)
        expected = orivex.density(local_trend, local_plunge, method=method, grid=100)
        assert got["values"].tobytes() == expected["values"].tobytes(), method
    figures = orivex.statistics(local_trend, local_plunge)
    del figures["density"]
    assert od.statistics(trend, plunge) == figures


def test_a_bad_row_on_a_worker_is_told_with_its_file_and_line(client, tmp_path):
    # The first file gives the frame's columns; the second is read on a worker.
    (tmp_path / "a.csv").write_text("trend,plunge\n10,20\n")
    (tmp_path / "b.csv").write_text("trend,plunge\n10,20\n30,40\n50,x\n")
    frame = od.read_tables(str(tmp_path / "*.csv"))
    with pytest.raises(ValueError, match=r"b\.csv, line 4: column 2 \(plunge\)"):
        od.statistics(frame.trend, frame.plunge)


def test_the_example_of_the_scale_page_prints_the_lines_of_orivex_stats(tmp_path):
    page = (DOCS / "scale.md").read_text()
    make, count = (block.split("```")[0] for block in page.split("```python\n")[1:3])
    (tmp_path / "make.py").write_text(make)
    (tmp_path / "count_cloud.py").write_text(count)
    subprocess.run([sys.executable, "make.py"], cwd=tmp_path, check=True, timeout=60)
    # Its own cluster, in a session of its own: a run past its time is
    # ended with every worker it started.
    run = subprocess.Popen([sys.executable, "count_cloud.py", "cloud/*.csv"], cwd=tmp_path,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           start_new_session=True)
    try:
        printed, errors = run.communicate(timeout=LIMIT - 20)
    finally:
        if run.poll() is None:
            os.killpg(run.pid, signal.SIGKILL)
            run.wait()
    assert run.returncode == 0, errors.decode()
    files = sorted((tmp_path / "cloud").glob("part-*.csv"))
    rows = [files[0].read_text().splitlines()[0]]
    for path in files:
        rows += path.read_text().splitlines()[1:]
    (tmp_path / "all.csv").write_text("\n".join(rows) + "\n")
    stats = subprocess.run([ORIVEX, "stats", "--method", "kamb", "all.csv"], cwd=tmp_path,
                           capture_output=True, check=True, timeout=60).stdout.decode()
    lines = printed.decode().splitlines()
    assert len(lines) == 10
    assert "maximum" in lines[-1] and "Data" in lines[0]
    for line in lines:
        assert line in stats.splitlines(), line
    document = json.loads(subprocess.run([ORIVEX, "stats", "--json", "all.csv"], cwd=tmp_path,
                                         capture_output=True, check=True).stdout)
    assert document["n"] == 200_000
