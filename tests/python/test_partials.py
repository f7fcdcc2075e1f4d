"""Partial densities and statistics: exact sums over parts of the data that
add up to the one-pass result bit for bit, whatever the split; their
pickling, their refusals, and orivex.dask over them on Dask's own
schedulers (the cluster of worker processes is tests/python_cluster)."""

import pickle

import numpy as np
import pytest

import orivex

METHODS = ["cone", "kamb", "schmidt", "fisher-kernel"]


def cloud(n, seed):
    """A point cloud's normals: two clusters and a girdle, as trend and
    plunge in degrees, with kinds (lines and poles of planes)."""
    rng = np.random.default_rng(seed)
    trend = np.concatenate([rng.normal(120, 8, n // 3), rng.normal(300, 15, n // 3),
                            rng.uniform(0, 360, n - 2 * (n // 3))]) % 360
    plunge = np.concatenate([rng.normal(60, 5, n // 3), rng.normal(20, 10, n // 3),
                             rng.uniform(0, 90, n - 2 * (n // 3))]).clip(-90, 90)
    kind = rng.choice(np.array(["L", "P", "N", "E"]), n)
    return trend, plunge, kind


def random_split(n, rng, pieces):
    """Bounds of a split into pieces, some of them empty."""
    cuts = np.sort(rng.integers(0, n + 1, pieces - 1))
    cuts[: pieces // 4] = 0  # the first pieces empty
    return [0, *cuts.tolist(), n]


def same_density(got, expected):
    assert list(got) == list(expected)
    for key in ("x", "y", "values"):
        assert got[key].tobytes() == expected[key].tobytes(), key
    assert (got["unit"], got["method"]) == (expected["unit"], expected["method"])


def statistics_without_density(*arguments, **options):
    figures = orivex.statistics(*arguments, **options)
    del figures["density"]
    return figures


@pytest.mark.parametrize("method", METHODS)
@pytest.mark.parametrize("grid,average,sigma", [(50, True, 3.0), (20, False, 2.0)])
def test_partials_of_random_splits_finish_to_the_one_pass_density(method, grid, average, sigma):
    trend, plunge, _ = cloud(6000, 7)
    expected = orivex.density(trend, plunge, method=method, grid=grid, average=average,
                              sigma=sigma)
    rng = np.random.default_rng(11)
    for pieces in (1, 2, 7, 40):
        bounds = random_split(len(trend), rng, pieces)
        parts = [orivex.partial_density(trend[a:b], plunge[a:b], method=method, grid=grid,
                                        average=average, sigma=sigma, total=len(trend),
                                        threads=int(rng.integers(1, 4)))
                 for a, b in zip(bounds, bounds[1:])]
        rng.shuffle(parts)
        same_density(sum(parts).finish(), expected)
        # From an empty part, in a tree, and as one part without a total.
        empty = orivex.partial_density([], [], method=method, grid=grid, average=average,
                                       sigma=sigma)
        same_density(sum(parts, empty).finish(), expected)
        half = len(parts) // 2
        same_density((sum(parts[:half]) + sum(parts[half:], empty)).finish(), expected)
    whole = orivex.partial_density(trend, plunge, method=method, grid=grid, average=average,
                                   sigma=sigma)
    assert (whole.n, whole.total) == (len(trend), None if method == "schmidt" else len(trend))
    same_density(whole.finish(), expected)


def test_partials_of_random_splits_finish_to_the_one_pass_statistics():
    trend, plunge, kind = cloud(5000, 3)
    expected = statistics_without_density(trend, plunge, kind=kind)
    first = orivex.partial_statistics(trend, plunge, kind=kind)
    axis = first.first_eigenvector()
    rng = np.random.default_rng(5)
    for pieces in (1, 3, 25):
        bounds = random_split(len(trend), rng, pieces)
        tensor = [orivex.partial_statistics(trend[a:b], plunge[a:b], kind=kind[a:b])
                  for a, b in zip(bounds, bounds[1:])]
        assert sum(tensor).first_eigenvector() == axis
        parts = [orivex.partial_statistics(trend[a:b], plunge[a:b], kind=kind[a:b], axis=axis,
                                           threads=2)
                 for a, b in zip(bounds, bounds[1:])]
        rng.shuffle(parts)
        assert sum(parts).finish() == expected
        assert sum(parts, orivex.partial_statistics([], [])).finish() == expected
    # Without the axis, the tensor's figures alone (the Fisher figures and
    # the Kent ellipse need the sums turned to the axis).
    tensor_only = first.finish()
    assert tensor_only["fisher"]["r"] is None
    assert tensor_only["kent"] is None
    assert {k: v for k, v in tensor_only.items() if k not in ("fisher", "kent")} == \
        {k: v for k, v in expected.items() if k not in ("fisher", "kent")}
    assert tensor_only["planes"] == int((kind != "L").sum())


def test_the_statistics_figures_still_agree_with_numpy():
    trend, plunge, _ = cloud(3000, 9)
    vectors = orivex.line_direction(trend, plunge).reshape(-1, 3)
    tensor = vectors.T @ vectors / len(vectors)
    figures = orivex.statistics(trend, plunge)
    np.testing.assert_allclose(figures["eigenvalues"], np.linalg.eigvalsh(tensor)[::-1],
                               rtol=1e-9, atol=1e-12)


@pytest.mark.parametrize("make", [
    lambda t, p: orivex.partial_density(t, p, method="fisher-kernel", total=len(t) + 5),
    lambda t, p: orivex.partial_density(t, p, method="schmidt", grid=30, average=False),
    lambda t, p: orivex.partial_statistics(t, p, kind="P"),
    lambda t, p: orivex.partial_statistics(t, p, axis=(0.0, 0.6, 0.8)),
])
def test_a_pickled_part_adds_and_finishes_as_the_part_itself(make):
    trend, plunge, _ = cloud(900, 1)
    part = make(trend, plunge)
    again = pickle.loads(pickle.dumps(part))
    assert type(again) is type(part) and repr(again) == repr(part)
    assert pickle.dumps(again) == pickle.dumps(part)
    doubled, doubled_again = part + part, again + part
    assert pickle.dumps(doubled) == pickle.dumps(doubled_again)


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
def test_every_pickle_protocol_round_trips(protocol):
    trend, plunge, _ = cloud(300, 6)
    part = orivex.partial_density(trend, plunge, method="kamb")
    same_density(pickle.loads(pickle.dumps(part, protocol)).finish(), part.finish())
    figures = orivex.partial_statistics(trend, plunge)
    assert pickle.loads(pickle.dumps(figures, protocol)).finish() == figures.finish()


def test_bytes_that_are_no_part_are_refused():
    make, state = orivex.partial_density([10, 20], [30, 40]).__reduce__()
    bytes_of = state[0]
    for bad, message in [(b"something else", "not the bytes of one"),
                         (bytes_of[:-3], "cut short"), (bytes_of + b"x", "bytes left over"),
                         (bytes_of.replace(b"1\n", b"2\n", 1), "not the bytes of one")]:
        with pytest.raises(ValueError, match="reading a partial density: " + message):
            make(bad)
    make, state = orivex.partial_statistics([10, 20], [30, 40]).__reduce__()
    with pytest.raises(ValueError, match="reading partial statistics: cut short"):
        make(state[0][:40])


def test_mismatched_parts_are_refused_naming_what_differs():
    t, p = [10.0, 200.0, 35.0], [30.0, 45.0, 80.0]

    def density(**options):
        return orivex.partial_density(t, p, **{"method": "kamb", "total": 10, **options})

    cases = [
        (density(), density(method="cone"), "the methods differ: kamb and cone"),
        (density(), density(grid=20), "the grids differ: 50 and 20"),
        (density(), density(sigma=2.5), "the sigmas differ: 3 and 2.5"),
        (density(), density(average=False), "the averaging differs: averaged and not averaged"),
        (density(), density(total=12), "the totals differ: 10 and 12"),
        (density(total=None), density(total=None, method="kamb"), "the totals differ: 3 and 3"
         if False else None),
        (orivex.partial_statistics(t, p, axis=(1.0, 0.0, 0.0)),
         orivex.partial_statistics(t, p, axis=(0.0, 1.0, 0.0)),
         r"the axes of the Fisher sums differ: \(1, 0, 0\) and \(0, 1, 0\)"),
        (orivex.partial_statistics(t, p, axis=(1.0, 0.0, 0.0)), orivex.partial_statistics(t, p),
         r"the axes of the Fisher sums differ: \(1, 0, 0\) and none"),
    ]
    for a, b, message in cases:
        if message is None:
            continue
        with pytest.raises(ValueError, match="adding partial sums: " + message):
            a + b
    # Parts counted each as a whole of their own do not add.
    with pytest.raises(ValueError, match="the totals differ: 3 and 2"):
        orivex.partial_density(t, p, method="cone") + orivex.partial_density(t[:2], p[:2],
                                                                             method="cone")
    with pytest.raises(TypeError):
        density() + 1
    with pytest.raises(TypeError):
        density() + orivex.partial_statistics(t, p)


def test_a_total_is_checked_when_counted_and_when_finished():
    t, p = [10.0, 200.0, 35.0], [30.0, 45.0, 80.0]
    for method in METHODS:
        with pytest.raises(ValueError, match="total: 3 data counted, more than the total 2"):
            orivex.partial_density(t, p, method=method, total=2)
        with pytest.raises(ValueError, match="total: the parts hold 3 data, counted for a "
                                             "total of 5"):
            orivex.partial_density(t, p, method=method, total=5).finish()
        with pytest.raises(ValueError, match="total: must be 1 or more"):
            orivex.partial_density(t, p, method=method, total=0)
        with pytest.raises(ValueError, match="no data counted"):
            orivex.partial_density([], [], method=method).finish()
    # The keywords are checked as orivex.density checks them.
    with pytest.raises(ValueError, match="method: must be one of"):
        orivex.partial_density(t, p, method="contour")
    with pytest.raises(ValueError, match="grid: must be"):
        orivex.partial_density(t, p, grid=21)
    with pytest.raises(ValueError, match=r"plunge\[1\]"):
        orivex.partial_density(t, [1.0, 95.0, 3.0])
    with pytest.raises(ValueError, match="axis: must be the 3 numbers"):
        orivex.partial_statistics(t, p, axis=(1.0, 0.0))


def test_fisher_sums_about_another_axis_are_refused_when_finished():
    trend, plunge, _ = cloud(600, 2)
    part = orivex.partial_statistics(trend, plunge, axis=(0.0, 0.0, 1.0))
    with pytest.raises(ValueError, match="axis: not the first eigenvector of these data"):
        part.finish()


def test_the_package_holds_the_native_module_and_orivex_dask():
    import orivex._orivex
    import orivex.dask
    assert orivex.plot is orivex._orivex.plot
    assert orivex.PartialDensity.__module__ == "orivex"
    assert set(orivex.dask.__all__) <= set(dir(orivex.dask))


# orivex.dask on the schedulers of one process.
dask = pytest.importorskip("dask")


@pytest.mark.parametrize("scheduler", ["synchronous", "threads"])
def test_dask_arrays_give_the_one_pass_density_and_statistics(scheduler):
    import dask.array as da

    import orivex.dask as od
    trend, plunge, kind = cloud(20000, 4)
    chunks = (3000, 500, 7000, 9500)
    t, p, k = (da.from_array(a, chunks=(chunks,)) for a in (trend, plunge, kind))
    with dask.config.set(scheduler=scheduler):
        for method in METHODS:
            same_density(od.density(t, p, method=method, grid=40, split_every=3),
                         orivex.density(trend, plunge, method=method, grid=40))
        assert od.statistics(t, p, k) == statistics_without_density(trend, plunge, kind=kind)
        # A scalar plunge broadcast against the trends.
        same_density(od.density(t, 45.0, method="kamb"),
                     orivex.density(trend, np.full_like(trend, 45.0), method="kamb"))
        same_density(od.density(45.0, p, method="cone"),
                     orivex.density(np.full_like(plunge, 45.0), plunge, method="cone"))


def test_read_tables_gives_one_partition_a_file_and_the_one_pass_figures(tmp_path):
    import orivex.dask as od
    trend, plunge, _ = cloud(3000, 8)
    plunge = np.abs(plunge)
    for k, part in enumerate(np.array_split(np.arange(len(trend)), 3)):
        rows = "".join(f"{trend[i]:.2f},{plunge[i]:.2f},S{k}\n" for i in part)
        (tmp_path / f"part-{k}.csv").write_text("trend,plunge,survey\n" + rows)
    frame = od.read_tables(str(tmp_path / "part-*.csv"))
    assert frame.npartitions == 3
    assert list(frame.columns[:3]) == ["kind", "trend", "plunge"]
    whole = frame.compute()
    assert list(whole["survey"].unique()) == ["S0", "S1", "S2"]
    with dask.config.set(scheduler="synchronous"):
        same_density(od.density(frame.trend, frame.plunge, method="fisher-kernel"),
                     orivex.density(whole.trend.to_numpy(), whole.plunge.to_numpy(),
                                    method="fisher-kernel"))
        assert od.statistics(frame.trend, frame.plunge, frame.kind) == \
            statistics_without_density(whole.trend.to_numpy(), whole.plunge.to_numpy(),
                                       kind=whole.kind.to_numpy())


def test_read_tables_tells_a_bad_row_with_its_file_and_line(tmp_path):
    import orivex.dask as od
    (tmp_path / "a.csv").write_text("trend,plunge\n10,20\n30,40\n")
    (tmp_path / "b.csv").write_text("trend,plunge\n10,20\n30,95\n")
    frame = od.read_tables([tmp_path / "a.csv", tmp_path / "b.csv"])
    with dask.config.set(scheduler="synchronous"):
        with pytest.raises(ValueError, match=r"b\.csv.*line 3"):
            od.density(frame.trend, frame.plunge, method="schmidt")
    with pytest.raises(FileNotFoundError, match="no file matches"):
        od.read_tables(str(tmp_path / "none-*.csv"))


def misaligned(values):
    """The values in a buffer at an odd byte, as an array unpickled from
    another process's message may lie."""
    raw = np.zeros(values.size * 8 + 1, dtype=np.uint8)
    array = np.frombuffer(raw.data, dtype=np.float64, count=values.size, offset=1)
    array.setflags(write=True)
    array[:] = values
    assert not array.flags.aligned
    return array


def test_arrays_at_any_byte_give_the_figures_of_aligned_ones():
    trend, plunge, _ = cloud(600, 9)
    same_density(orivex.density(misaligned(trend), misaligned(plunge), method="kamb"),
                 orivex.density(trend, plunge, method="kamb"))
    part = orivex.partial_density(misaligned(trend), misaligned(plunge), method="cone")
    same_density(part.finish(), orivex.density(trend, plunge, method="cone"))
    assert orivex.partial_statistics(misaligned(trend), misaligned(plunge)).finish() == \
        orivex.partial_statistics(trend, plunge).finish()


@pytest.mark.parametrize("grid", [20, 26])
def test_a_cap_far_smaller_than_the_nodes_spacing_counts_as_numpy_all_pairs(grid):
    """Kamb's cap of 400,000 data is under a sixteenth of the spacing of
    these grids' nodes, so that most data reach no node; data set about the
    nodes just inside and just outside the cap, and at the primitive, are
    counted as an all-pairs count in numpy counts them."""
    rng = np.random.default_rng(grid)
    n = 400_000
    cap = np.arccos(1 - 9 / (n + 9))
    shape = orivex.density([0.0], [90.0], method="kamb", grid=grid)
    inside = ~np.isnan(shape["values"])
    x, y = shape["x"][inside], shape["y"][inside]
    colatitude = 2 * np.arcsin(np.hypot(x, y) / np.sqrt(2))
    azimuth = np.arctan2(x, y)
    nodes = np.column_stack([np.sin(colatitude) * np.sin(azimuth),
                             np.sin(colatitude) * np.cos(azimuth), np.cos(colatitude)])
    # About every node: at 0, 0.5 and 0.999 of the cap (counted) and 1.001
    # and 2 (not), turned at random about it.
    near = []
    for angle in (0.0, 0.5, 0.999, 1.001, 2.0):
        side = np.cross(nodes, rng.normal(size=nodes.shape))
        side /= np.linalg.norm(side, axis=1)[:, None]
        near.append(np.cos(angle * cap) * nodes + np.sin(angle * cap) * side)
    near = np.concatenate(near)
    near[near[:, 2] < 0] *= -1  # the lower end of each axis
    spread = n - len(near) - 500
    trend = np.concatenate([np.degrees(np.arctan2(near[:, 0], near[:, 1])) % 360,
                            rng.uniform(0, 360, spread + 500)])
    plunge = np.concatenate([90 - np.degrees(np.arccos(np.clip(near[:, 2], -1, 1))),
                             np.degrees(np.arcsin(rng.uniform(0, 1, spread))),
                             np.zeros(500)])
    got = orivex.density(trend, plunge, method="kamb", grid=grid)
    p = 9 / (n + 9)
    sigma = np.sqrt(n * p * (1 - p))
    colatitude = np.radians(90 - plunge)
    data = np.column_stack([np.sin(colatitude) * np.sin(np.radians(trend)),
                            np.sin(colatitude) * np.cos(np.radians(trend)), np.cos(colatitude)])
    counts = np.zeros(len(nodes), dtype=np.int64)
    for first in range(0, n, 20_000):
        cosines = np.abs(data[first:first + 20_000] @ nodes.T)
        counts += (cosines >= 1 - p).sum(axis=0)
    assert np.array_equal(np.rint(got["values"][inside] * sigma).astype(np.int64), counts)
    # Each node counts its three data within the cap, and the random data
    # about nine more (the uniform expectation of a Kamb count); all but a
    # few per cent of the data reach no node.
    assert (counts >= 3).all()
    assert counts.sum() < 0.05 * n
