"""The Python module against the built command line on the samples: the
same bytes of the files written, the same densities and the same figures.
CTest puts the built module first on the path and names the built orivex
and the samples in ORIVEX and SAMPLES_DIR."""

import json
import math
import os
import subprocess
import sys
import threading
import time
from pathlib import Path

import numpy as np
import pytest

import orivex

ORIVEX = os.environ["ORIVEX"]
SAMPLES = Path(os.environ["SAMPLES_DIR"]).resolve()
SAMPLE_NAMES = ["FOLD.ORX", "LINEAT.ORX", "BOTH.ORX", "SYMBOLS.ORX"]


def run_orivex(*arguments, cwd=None):
    done = subprocess.run([ORIVEX, *map(str, arguments)], capture_output=True, cwd=cwd)
    assert done.returncode == 0, done.stderr.decode()
    return done.stdout


def run_orivex_program(program, *arguments):
    """One of the suite's other programs, from the folder of the built orivex."""
    path = os.path.join(os.path.dirname(str(ORIVEX)), program)
    done = subprocess.run([path, *map(str, arguments)], capture_output=True)
    assert done.returncode == 0, done.stderr.decode()
    return done.stdout


def ordinary(data):
    keep = data["symbol"] == "N"
    return data["trend"][keep], data["plunge"][keep], data["kind"][keep]


def assert_same_figures(got, expected, where="statistics"):
    """Equal structure; numbers equal to 1e-9, relative (the module takes
    degrees where the command line reads the same degrees from the file)."""
    if isinstance(expected, dict):
        assert list(got) == list(expected), where
        for key in expected:
            assert_same_figures(got[key], expected[key], f"{where}.{key}")
    elif isinstance(expected, list):
        assert len(got) == len(expected), where
        for k, (a, b) in enumerate(zip(got, expected)):
            assert_same_figures(a, b, f"{where}[{k}]")
    elif isinstance(expected, float):
        assert got == pytest.approx(expected, rel=1e-9, abs=1e-9), where
    else:
        assert got == expected, where


@pytest.mark.parametrize("name", SAMPLE_NAMES)
@pytest.mark.parametrize("hemisphere", ["lower", "upper"])
def test_read_then_write_gives_the_rotated_file_of_the_command_line(tmp_path, name, hemisphere):
    # A rotation by 0 makes orivex write every datum back, as write_orx does.
    expected = tmp_path / "expected.orx"
    run_orivex("plot", SAMPLES / name, "-o", tmp_path / "x.plt", "-f", "scatter",
               "--hemisphere", hemisphere, "--rotate", "0,90,0", "--rotated", expected)
    data = orivex.read_orx(SAMPLES / name)
    written = tmp_path / "written.orx"
    orivex.write_orx(str(written), data["trend"], data["plunge"], kind=data["kind"],
                     symbol=data["symbol"], header=data["header"],
                     header_mark=data["header_mark"], hemisphere=hemisphere)
    assert written.read_bytes() == expected.read_bytes()


def test_read_orx_gives_lines_planes_and_poles():
    data = orivex.read_orx(str(SAMPLES / "SYMBOLS.ORX"))
    assert data["hemisphere"] == "Lower"
    first_plane = np.flatnonzero(data["kind"] == "P")[0]
    # "135.0 66.0 P": a plane of dip direction 135 and dip 66, its pole at 315 / 24.
    assert data["dip_direction"][first_plane] == 135.0
    assert data["dip"][first_plane] == 66.0
    assert data["trend"][first_plane] == 315.0
    assert data["plunge"][first_plane] == 24.0
    lines = data["kind"] == "L"
    assert lines.any() and np.isnan(data["dip"][lines]).all()
    assert set(data["symbol"]) > {"N"}
    both = orivex.read_orx(str(SAMPLES / "BOTH.ORX"))
    # "334.0 -13.0 L" of a file of both hemispheres points upwards.
    assert (both["trend"][1], both["plunge"][1]) == (334.0, -13.0)


@pytest.mark.parametrize("name", SAMPLE_NAMES)
def test_statistics_are_those_of_orivex_stats(name):
    expected = json.loads(run_orivex("stats", "--json", SAMPLES / name))
    del expected["file"], expected["path"]
    data = orivex.read_orx(str(SAMPLES / name))
    trend, plunge, kind = ordinary(data)
    got = orivex.statistics(trend, plunge, kind=kind)
    got["special_left_out"] = int((data["symbol"] != "N").sum())
    assert_same_figures(got, expected)


def test_statistics_take_the_options_of_orivex_stats():
    expected = json.loads(run_orivex("stats", "--json", SAMPLES / "LINEAT.ORX", "--grid", "30",
                                     "--levels", "1.5,3", "--no-average", "--maxima", "5"))
    del expected["file"], expected["path"]
    data = orivex.read_orx(str(SAMPLES / "LINEAT.ORX"))
    trend, plunge, kind = ordinary(data)
    got = orivex.statistics(trend, plunge, kind=kind, grid=30, levels=[1.5, 3], average=False,
                            maxima=5)
    got["special_left_out"] = int((data["symbol"] != "N").sum())
    assert_same_figures(got, expected)


def matrix_counts(path):
    """The raw counts of a matrix file, on the nodes of rows and columns 3
    to n + 3, inside the primitive circle (NaN outside)."""
    lines = Path(path).read_text().splitlines()
    grid = int(lines[3].split("Grid size =")[1].split()[0])
    first, last, _, side = map(int, lines[7].split())
    ranges = np.array(lines[8].split(), dtype=int).reshape(side, 4)
    values = np.array(lines[9].split(), dtype=float).reshape(side, side)
    counts = np.full((grid + 1, grid + 1), np.nan)
    for j in range(first, last + 1):
        for i in range(ranges[j - 1, 0], ranges[j - 1, 1] + 1):
            counts[j - first, i - first] = values[j - 1, i - 1]
    return counts


@pytest.mark.parametrize("name,grid", [("FOLD.ORX", 50), ("LINEAT.ORX", 40), ("SYMBOLS.ORX", 100)])
def test_density_counts_are_the_matrix_file_of_orivex_plot(tmp_path, name, grid):
    run_orivex("plot", SAMPLES / name, "-o", tmp_path / "x.plt", "--grid", grid,
               "--matrix", tmp_path / "counts.mtx")
    data = orivex.read_orx(str(SAMPLES / name))
    trend, plunge, _ = ordinary(data)
    density = orivex.density(trend, plunge, grid=grid, average=False)
    expected = matrix_counts(tmp_path / "counts.mtx")
    np.testing.assert_array_equal(np.isnan(density["values"]), np.isnan(expected))
    np.testing.assert_allclose(density["values"], expected, atol=5e-4)
    # The nodes: a square of grid + 1 nodes over the circle of radius 1.
    assert density["x"].shape == (grid + 1, grid + 1)
    assert density["x"][0, 0] == -1.0 and density["y"][-1, 0] == 1.0
    inside = density["x"] ** 2 + density["y"] ** 2 <= 1.0 + 1e-12
    assert np.isnan(density["values"][~inside]).all()


def test_averaged_density_gives_the_levels_and_maximum_of_orivex_stats():
    stats = json.loads(run_orivex("stats", "--json", SAMPLES / "FOLD.ORX"))["density"]
    data = orivex.read_orx(str(SAMPLES / "FOLD.ORX"))
    density = orivex.density(data["trend"], data["plunge"])
    assert density["unit"] == stats["unit"] and density["method"] == "cone"
    values = density["values"][~np.isnan(density["values"])]
    assert values.max() == pytest.approx(stats["maximum"], rel=1e-12)
    for level in stats["levels"]:
        share = 100.0 * np.count_nonzero(values >= level["level"]) / values.size
        assert share == pytest.approx(level["area_percent"], rel=1e-12)


@pytest.mark.parametrize("name,options", [
    ("FOLD.ORX", {}),
    ("FOLD.ORX", {"classic": True, "grid": 20}),
    ("FOLD.ORX", {"grid": 40, "levels": [2, 4, 8], "title": "Fold", "plotter": "LASER3"}),
    ("SYMBOLS.ORX", {"figure": "scatter", "format": "prn"}),
    ("LINEAT.ORX", {"figure": "circles", "hemisphere": "upper", "average": False}),
    ("BOTH.ORX", {"hemisphere": "both", "diameter": 150}),
    ("FOLD.ORX", {"format": "svg", "fill": True, "net": True, "colormap": "grey"}),
    ("LINEAT.ORX", {"figure": "scatter", "format": "png", "dpi": 100, "size": 80}),
])
def test_plot_writes_the_bytes_of_orivex_plot(tmp_path, name, options):
    suffix = "." + options.get("format", "plt")
    expected = tmp_path / ("expected" + suffix)
    arguments = ["plot", SAMPLES / name, "-o", expected]
    for key, value in options.items():
        if key == "levels":
            arguments += ["--levels", ",".join(map(str, value))]
        elif key == "average":
            arguments += ["--no-average"]
        elif key == "figure":
            arguments += ["-f", value]
        elif value is True:
            arguments += ["--" + key]
        elif key != "format":
            arguments += ["--" + key, value]
    contoured = options.get("figure", "contoured") == "contoured" and options.get("hemisphere") != "both"
    report = run_orivex(*arguments, *(["--stats"] if contoured else [])).decode().splitlines()
    data = orivex.read_orx(str(SAMPLES / name))
    written = tmp_path / ("written" + suffix)
    got = orivex.plot(data["trend"], data["plunge"], str(written), kind=data["kind"],
                      symbol=data["symbol"], header=data["header"],
                      data_hemisphere=data["hemisphere"], **options)
    assert written.read_bytes() == expected.read_bytes()
    assert got == report


def numpy_cone_density(trend, plunge, grid, average=True):
    """The cone density at every node of the counting grid (grid + 5 nodes
    across, two past the primitive circle on each side), counted over all
    pairs: a node counts a datum within the cone of 1 - 1/N of it or of its
    antipode; a node past the circle stands for the direction of the
    projection's extension, colatitude 2 asin(d / (R sqrt 2)). Then the
    8-neighbour smoothing and the division by the mean inside the circle."""
    radius = 50.0
    scale = radius * math.sqrt(2.0)
    s = 2 * radius / grid
    offsets = (np.arange(1, grid + 6) - (grid // 2 + 3)) * s
    east, north = np.meshgrid(offsets, offsets)
    d = np.hypot(east, north)
    colatitude = 2 * np.arcsin(np.minimum(d / scale, 1.0))
    azimuth = np.arctan2(east, north)
    nodes = np.stack([np.sin(colatitude) * np.sin(azimuth),
                      np.sin(colatitude) * np.cos(azimuth), np.cos(colatitude)], axis=-1)
    t, p = np.radians(trend), np.radians(plunge)
    data = np.stack([np.cos(p) * np.sin(t), np.cos(p) * np.cos(t), np.sin(p)], axis=-1)
    # The cone's edge belongs to it: a node exactly on it (as next to the
    # centre of the grids of 20 and 100 for N = 100) counts.
    cosine = 1.0 - 1.0 / len(data) - 1e-12
    counts = (np.abs(nodes @ data.T) >= cosine).sum(axis=-1).astype(float)
    counts[d > scale] = 0.0
    inside = d <= radius * (1 + 1e-12)
    if not average:
        return np.where(inside, counts, np.nan)
    m = counts
    w = 1 / math.sqrt(2.0)
    smoothed = m.copy()
    smoothed[1:-1, 1:-1] = (m[1:-1, :-2] + m[1:-1, 2:] + m[:-2, 1:-1] + m[2:, 1:-1]
                            + w * (m[:-2, :-2] + m[:-2, 2:] + m[2:, :-2] + m[2:, 2:]))
    smoothed /= smoothed[inside].mean()
    return np.where(inside, smoothed, np.nan)


def edge_data():
    random = np.random.default_rng(5)
    cases = {}
    # Poles of steep joints: plunges of 0 to 8 degrees, some given upwards.
    trend = random.uniform(0, 360, 40)
    plunge = random.uniform(0, 8, 40) * random.choice([-1, 1], 40)
    cases["steep joints"] = (np.fmod(trend + 30 * random.normal(size=40), 360) % 360, plunge)
    cases["near horizontal"] = (random.uniform(0, 360, 400), random.uniform(-3, 3, 400))
    cases["uniform"] = (random.uniform(0, 360, 1000),
                        np.degrees(np.arcsin(random.uniform(0, 1, 1000))))
    cases["one line among vertical ones"] = (np.r_[264.6, np.zeros(99)], np.r_[3.78, np.full(99, 90.0)])
    return cases


@pytest.mark.parametrize("grid", [20, 50, 100])
@pytest.mark.parametrize("case", list(edge_data()))
def test_the_cone_density_is_the_all_pairs_count_at_every_node(case, grid):
    trend, plunge = edge_data()[case]
    got = orivex.density(trend, plunge, grid=grid)["values"]
    expected = numpy_cone_density(trend, plunge, grid)[2:-2, 2:-2]
    np.testing.assert_array_equal(np.isnan(got), np.isnan(expected))
    np.testing.assert_allclose(got, expected, rtol=2e-6, equal_nan=True)
    raw = orivex.density(trend, plunge, grid=grid, average=False)["values"]
    np.testing.assert_array_equal(raw, numpy_cone_density(trend, plunge, grid, False)[2:-2, 2:-2])


def test_the_classic_cone_is_low_by_the_circle_as_the_interactive_program_counts():
    trend, plunge = edge_data()["uniform"]
    exact = orivex.density(trend, plunge, grid=20)
    classic = orivex.density(trend, plunge, grid=20, classic=True)["values"]
    rim = exact["x"] ** 2 + exact["y"] ** 2 > 0.8
    assert np.nanmin((classic / exact["values"])[rim]) < 0.95
    with pytest.raises(ValueError, match="classic"):
        orivex.density(trend, plunge, method="kamb", classic=True)


def large_data(n=400_000, seed=3):
    """Lines and planes by dip direction, some special data, in a file of
    several of the loader's batches (4 MiB each)."""
    random = np.random.default_rng(seed)
    first = np.round(random.uniform(0, 360, n), 2) % 360
    second = np.round(random.uniform(0, 90, n), 2)
    kind = np.where(random.uniform(size=n) < 0.3, "P", "L")
    symbol = np.where(random.uniform(size=n) < 0.01, "A", "N")
    return first, second, kind, symbol


def test_read_orx_of_a_large_file_gives_every_datum_in_order(tmp_path):
    first, second, kind, symbol = large_data()
    lines = [f"{a:7.2f}{b:7.2f} {k} {s}" for a, b, k, s in zip(first, second, kind, symbol)]
    # A line of free format and one that ends in a lone CR, past the first batch.
    lines[300_000] = f"  {first[300_000]:.2f}   {second[300_000]:.2f} {kind[300_000]} {symbol[300_000]}"
    text = "\r\n".join(["Lower * large"] + lines[:350_000]) + "\r" + "\r\n".join(lines[350_000:]) + "\r\n"
    (tmp_path / "LARGE.ORX").write_text(text, newline="")
    data = orivex.read_orx(tmp_path / "LARGE.ORX")
    np.testing.assert_array_equal(data["kind"], kind)
    np.testing.assert_array_equal(data["symbol"], symbol)
    line = kind == "L"
    np.testing.assert_allclose(data["trend"][line], first[line], atol=1e-9)
    np.testing.assert_allclose(data["plunge"][line], second[line], atol=1e-9)
    # A plane by its dip direction and dip: its pole opposite, plunging 90 - dip.
    np.testing.assert_allclose(data["dip_direction"][~line], first[~line], atol=1e-9)
    np.testing.assert_allclose(data["dip"][~line], second[~line], atol=1e-9)
    np.testing.assert_allclose(data["plunge"][~line], 90 - second[~line], atol=1e-9)
    # A fault far into the file is named by its line, as orivex plot names it.
    lines[333_333] = "  12.00  4O.00 L N"
    (tmp_path / "BAD.ORX").write_text("\r\n".join(["Lower * bad"] + lines) + "\r\n", newline="")
    with pytest.raises(ValueError, match='line 333335: "4O.00" is not a number'):
        orivex.read_orx(tmp_path / "BAD.ORX")
    done = subprocess.run([ORIVEX, "plot", tmp_path / "BAD.ORX", "-o", tmp_path / "bad.plt"],
                          capture_output=True)
    assert 'line 333335: "4O.00" is not a number' in done.stderr.decode()


def test_read_table_and_import_of_a_large_table_give_every_row(tmp_path):
    first, second, _, _ = large_data(300_000)
    rows = "".join(f"{a:.2f},{b:.2f}\n" for a, b in zip(first, second))
    (tmp_path / "large.csv").write_text("trend,plunge\n" + rows)
    data = orivex.read_table(tmp_path / "large.csv")
    np.testing.assert_allclose(data["trend"], first, atol=1e-9)
    np.testing.assert_allclose(data["plunge"], second, atol=1e-9)
    run_orivex_program("oriconv", "import", tmp_path / "large.csv", "-o", tmp_path / "LARGE.ORX")
    imported = orivex.read_orx(tmp_path / "LARGE.ORX")
    # The .ORX holds one decimal.
    expected = np.char.mod("%6.1f", first).astype(float) % 360
    np.testing.assert_allclose(imported["trend"] % 360, expected, atol=1e-9)
    np.testing.assert_allclose(imported["plunge"], np.char.mod("%6.1f", second).astype(float),
                               atol=1e-9)


def test_conversions_and_projection_agree_with_their_formulas():
    strike = np.array([0.0, 90.0, 300.0])
    dip = np.array([30.0, 90.0, 0.0])
    trend, plunge = orivex.pole(strike, dip)
    np.testing.assert_allclose(trend, [270.0, 0.0, 210.0])
    np.testing.assert_allclose(plunge, [60.0, 0.0, 90.0])
    back_strike, back_dip = orivex.plane(trend, plunge)
    np.testing.assert_allclose(back_dip, dip)
    np.testing.assert_allclose(back_strike[:2], strike[:2])
    vectors = orivex.line_direction([0.0, 90.0, 45.0], [0.0, 0.0, 90.0])
    np.testing.assert_allclose(vectors, [[1, 0, 0], [0, 1, 0], [0, 0, 1]], atol=1e-9)
    # Lambert: r = sqrt(2) sin(colatitude / 2), east = r sin(trend), north = r cos(trend).
    t = np.array([[10.0, 200.0], [95.0, 300.0]])
    p = np.array([[0.0, 45.0], [80.0, -20.0]])
    x, y = orivex.project(t, p)
    lower_t = np.where(p < 0, t + 180.0, t)
    r = math.sqrt(2.0) * np.sin(np.radians(90.0 - np.abs(p)) / 2.0)
    np.testing.assert_allclose(x, r * np.sin(np.radians(lower_t)), atol=1e-8)
    np.testing.assert_allclose(y, r * np.cos(np.radians(lower_t)), atol=1e-8)
    ux, uy = orivex.project(t, p, hemisphere="upper")
    np.testing.assert_allclose((ux, uy), (-x, -y), atol=1e-8)


def test_any_real_dtype_and_broadcast_shapes():
    trend = np.array([[10, 20, 30]], dtype=np.int16)
    plunge = np.array([[5.0], [40.0]], dtype=np.float32)
    x, y = orivex.project(trend, plunge)
    assert x.shape == (2, 3) and x.dtype == np.float64
    ex, _ = orivex.project(np.broadcast_to(trend, (2, 3)).astype(float),
                           np.broadcast_to(plunge, (2, 3)).astype(float))
    np.testing.assert_array_equal(x, ex)
    assert orivex.line_direction(30.0, 10.0).shape == (3,)
    # A NaN element gives NaN in an element-wise conversion.
    x, _ = orivex.project([10.0, np.nan], [20.0, 30.0])
    assert not np.isnan(x[0]) and np.isnan(x[1])


@pytest.mark.parametrize("call,message", [
    (lambda: orivex.density([1, 2, 3], [10, 95, 20]), r"plunge\[1\]: 95\.0 is outside -90 to 90"),
    (lambda: orivex.statistics([1, np.nan, 3], [10, 20, 30]), r"trend\[1\]: nan is not a number"),
    (lambda: orivex.density(np.zeros((2, 2)), [[1, 2], [np.nan, 3]]), r"plunge\[\(1, 0\)\]"),
    (lambda: orivex.pole([10, 20], [30, 100]), r"dip\[1\]: 100\.0 is outside 0 to 90"),
    (lambda: orivex.density([1], [2], method="gauss"), r"method: must be one of cone, kamb, schmidt, fisher-kernel"),
    (lambda: orivex.density([1], [2], grid=21), r"grid: must be even, 20 to 100"),
    (lambda: orivex.density([1], [2], threads=0), r"threads"),
    (lambda: orivex.density([], []), r"no data"),
    (lambda: orivex.project([1], [2], hemisphere="left"), r"hemisphere: must be lower or upper"),
    (lambda: orivex.project(["a"], [2]), r"trend: must be numbers"),
    (lambda: orivex.project([1, 2, 3], [1, 2]), r"shape"),
    (lambda: orivex.statistics([1], [2], levels=[3, 2]), r"levels\[1\]"),
    (lambda: orivex.plot([1], [2], "fig.eps"), r"^output: fig\.eps must end in \.plt, \.prn, \.svg, \.pdf or \.png"),
    (lambda: orivex.plot([1], [2], "x.plt", fill=True), r"fill"),
    (lambda: orivex.plot([1, 2], [2, 3], "x.plt", symbol=["N", "ab"]), r"symbol\[1\]"),
    (lambda: orivex.write_orx("x.orx", [1], [2], kind="Q"), r"kind\[0\]: \"Q\""),
])
def test_bad_values_raise_value_error_naming_the_element(call, message):
    with pytest.raises(ValueError, match=message):
        call()


def test_file_errors(tmp_path):
    with pytest.raises(OSError, match=r"^opening .*missing\.orx: No such file"):
        orivex.read_orx(tmp_path / "missing.orx")
    with pytest.raises(OSError, match="no folder"):
        orivex.write_orx(str(tmp_path / "no folder" / "x.orx"), [1.0], [2.0])
    bad = tmp_path / "bad.orx"
    bad.write_bytes(b"Lower * x\r\n 10.0 20.0 L N\r\n 1O.0 20.0 L N\r\n")
    with pytest.raises(ValueError, match=r"bad\.orx, line 3"):
        orivex.read_orx(str(bad))
    # A failed write leaves the old file whole and nothing beside it.
    kept = tmp_path / "kept.orx"
    kept.write_bytes(b"old")
    with pytest.raises(ValueError, match=r"plunge\[1\]"):
        orivex.write_orx(str(kept), [1.0, 2.0], [3.0, np.nan])
    assert kept.read_bytes() == b"old"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["bad.orx", "kept.orx"]


def test_the_interpreter_runs_other_threads_while_a_large_array_is_counted():
    rng = np.random.default_rng(7)
    n = 2_000_000
    trend = rng.uniform(0.0, 360.0, n)
    plunge = np.degrees(np.arcsin(rng.uniform(0.0, 1.0, n)))
    inside = threading.Event()
    finished = threading.Event()
    ticks = []

    def tick():
        # Each pass gives up the interpreter lock and needs it back: with
        # the lock held by the computation, at most one pass could run.
        while not finished.is_set():
            if inside.is_set():
                ticks.append(1)
            time.sleep(0.001)

    ticker = threading.Thread(target=tick)
    ticker.start()
    inside.set()
    try:
        result = orivex.statistics(trend, plunge)
    finally:
        inside.clear()
        finished.set()
        ticker.join()
    assert result["n"] == n
    assert len(ticks) >= 5


@pytest.mark.parametrize("threads", [1, 2, 3])
def test_threads_bounds_the_live_threads_of_a_call(tmp_path, threads):
    # A thread looks at this process's threads while the call runs without
    # the interpreter lock: never more than threads besides those there
    # before (the caller's, the looker's, numpy's own).
    rng = np.random.default_rng(3)
    n = 1_500_000
    trend = rng.uniform(0.0, 360.0, n)
    plunge = np.degrees(np.arcsin(rng.uniform(0.0, 1.0, n)))
    finished = threading.Event()
    most = []

    def look():
        while not finished.is_set():
            most.append(len(os.listdir("/proc/self/task")))

    looker = threading.Thread(target=look)
    looker.start()
    while not most:
        time.sleep(0.001)
    before = len(os.listdir("/proc/self/task"))
    try:
        orivex.density(trend, plunge, method="kamb", grid=100, threads=threads)
        orivex.plot(trend, plunge, str(tmp_path / "dense.svg"), method="kamb", threads=threads)
    finally:
        finished.set()
        looker.join()
    assert before <= max(most) <= before + threads


def test_the_example_of_the_documentation_runs(tmp_path, monkeypatch, capsys):
    # matplotlib need not be installed: a stand-in takes the drawing calls.
    from unittest import mock
    page = (Path(__file__).resolve().parents[2] / "docs" / "python.md").read_text()
    example = page.split("```python\n")[1].split("```")[0]
    stand_in = mock.MagicMock()
    stand_in.pyplot.subplots.return_value = (mock.MagicMock(), mock.MagicMock())
    monkeypatch.setitem(sys.modules, "matplotlib", stand_in)
    monkeypatch.setitem(sys.modules, "matplotlib.pyplot", stand_in.pyplot)
    monkeypatch.chdir(tmp_path)
    (tmp_path / "samples").mkdir()
    (tmp_path / "samples" / "FOLD.ORX").write_bytes((SAMPLES / "FOLD.ORX").read_bytes())
    exec(compile(example, "docs/python.md", "exec"), {})
    printed = capsys.readouterr().out
    expected = example.split("# fold axis")[1].split("\n")[0].strip()
    assert printed == f"fold axis {expected}\n"
    assert (tmp_path / "fold.plt").stat().st_size > 0


def test_read_table_gives_the_data_of_the_orx_that_import_writes(tmp_path):
    table = tmp_path / "field.csv"
    table.write_text("# Lower * field notebook\nstrike,dip\n120,30\n300,80.5\n45,10\n")
    run_orivex_program("oriconv", "import", table, "-o", tmp_path / "FIELD.ORX")
    from_table = orivex.read_table(str(table))
    from_orx = orivex.read_orx(str(tmp_path / "FIELD.ORX"))
    for key in ("kind", "symbol"):
        assert list(from_table[key]) == list(from_orx[key])
    for key in ("trend", "plunge", "dip_direction", "dip"):
        np.testing.assert_allclose(from_table[key], from_orx[key], atol=0.05 + 1e-9)
    assert from_table["header"] == from_orx["header"] == "field notebook"
    with pytest.raises(ValueError, match=r"line 3"):
        bad = tmp_path / "bad.csv"
        bad.write_text("strike,dip\n120,30\n130,95\n")
        orivex.read_table(str(bad))


@pytest.mark.parametrize("method", ["cone", "kamb", "schmidt", "fisher-kernel"])
def test_density_of_each_method_gives_the_maximum_of_orivex_stats(method):
    stats = json.loads(run_orivex("stats", "--json", "--method", method,
                                  SAMPLES / "FOLD.ORX"))["density"]
    data = orivex.read_orx(str(SAMPLES / "FOLD.ORX"))
    trend, plunge, _ = ordinary(data)
    one = orivex.density(trend, plunge, method=method, threads=1)
    many = orivex.density(trend, plunge, method=method, threads=4)
    values = one["values"][~np.isnan(one["values"])]
    assert one["unit"] == stats["unit"]
    assert values.max() == pytest.approx(stats["maximum"], rel=1e-12)
    np.testing.assert_array_equal(one["values"], many["values"])
