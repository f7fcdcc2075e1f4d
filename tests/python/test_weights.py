"""Weights and the Kent confidence ellipse of orivex stats and plot, against
numpy as an independent computation, and the refusals of bad weights."""

import json
import os
import subprocess

import numpy as np
import pytest

ORIVEX = os.environ["ORIVEX"]


def run(*line, cwd):
    done = subprocess.run([ORIVEX, *line], capture_output=True, cwd=cwd)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def vector(trend, plunge):
    t, p = np.radians(trend), np.radians(plunge)
    return np.array([np.cos(p) * np.cos(t), np.cos(p) * np.sin(t), np.sin(p)])


def elliptical_sample(n, seed):
    """Directions about 120/40, spread 9 degrees along one tangent axis and
    3 along the other: an elliptical (Kent-like) sample."""
    rng = np.random.default_rng(seed)
    g1 = vector(120, 40)
    g2 = np.cross(g1, [0.0, 0.0, 1.0])
    g2 /= np.linalg.norm(g2)
    g3 = np.cross(g1, g2)
    u = rng.normal(0, np.radians(9), n)
    v = rng.normal(0, np.radians(3), n)
    x = g1 + u[:, None] * g2 + v[:, None] * g3
    x /= np.linalg.norm(x, axis=1)[:, None]
    x[x[:, 2] < 0] *= -1
    trend = np.degrees(np.arctan2(x[:, 1], x[:, 0])) % 360
    plunge = np.degrees(np.arcsin(x[:, 2]))
    return trend, plunge, rng.integers(1, 4, n)


def kent_numpy(trend, plunge, weights, level):
    """Kent (1982): mean, the tangent-plane moments about it, the ellipse's
    semi-axes asin(sqrt(-2 ln(1 - level) l / (N R^2))), kappa and beta."""
    x = np.array([vector(t, p) for t, p in zip(trend, plunge)])
    w = np.asarray(weights, dtype=float)
    n = w.sum()
    t = (w[:, None, None] * x[:, :, None] * x[:, None, :]).sum(0) / n
    e1 = np.linalg.eigh(t)[1][:, -1]
    x = np.where((x @ e1)[:, None] < 0, -x, x)
    mean = (w[:, None] * x).sum(0) / n
    r = np.linalg.norm(mean)
    g1 = mean / r
    # The tangent plane by an SVD of the projector, independent of the
    # library's choice of frame.
    basis = np.linalg.svd(np.eye(3) - np.outer(g1, g1))[0][:, :2]
    l, v = np.linalg.eigh(basis.T @ t @ basis)
    g = -2 * np.log(1 - level) / (n * r * r)
    major = np.degrees(np.arcsin(np.sqrt(l[1] * g)))
    minor = np.degrees(np.arcsin(np.sqrt(l[0] * g)))
    r2 = l[1] - l[0]
    kappa = 1 / (2 - 2 * r - r2) + 1 / (2 - 2 * r + r2)
    beta = (1 / (2 - 2 * r - r2) - 1 / (2 - 2 * r + r2)) / 2
    return g1, basis @ v[:, 1], major, minor, kappa, beta


def axis_vector(axis):
    return vector(axis["trend"], axis["plunge"])


@pytest.mark.parametrize("level", [95, 99])
@pytest.mark.parametrize("weighted", [False, True])
def test_the_kent_ellipse_agrees_with_numpy(tmp_path, level, weighted):
    trend, plunge, weights = elliptical_sample(400, 11)
    table = tmp_path / "ellipse.csv"
    table.write_text("trend,plunge,w\n" + "".join(
        f"{t:.6f},{p:.6f},{w}\n" for t, p, w in zip(trend, plunge, weights)))
    line = ["stats", "ellipse.csv", "--json", "--confidence", str(level)]
    if weighted:
        line += ["--weight", "w"]
    code, out, err = run(*line, cwd=tmp_path)
    assert code == 0, err
    kent = json.loads(out)["kent"]
    g1, major_axis, major, minor, kappa, beta = kent_numpy(
        trend, plunge, weights if weighted else np.ones(len(trend)), level / 100)
    assert kent["level"] == level
    assert abs(abs(axis_vector(kent) @ g1) - 1) < 1e-10
    assert abs(abs(axis_vector(kent["major"]) @ major_axis) - 1) < 1e-9
    assert kent["major"]["semi_axis"] == pytest.approx(major, rel=1e-7)
    assert kent["minor"]["semi_axis"] == pytest.approx(minor, rel=1e-7)
    assert kent["kappa"] == pytest.approx(kappa, rel=1e-7)
    assert kent["beta"] == pytest.approx(beta, rel=1e-7)
    # The sample's own shape: the major axis along the wider spread.
    assert major > 2 * minor


def test_whole_weights_give_the_statistics_of_repeated_rows(tmp_path):
    trend, plunge, weights = elliptical_sample(150, 5)
    (tmp_path / "weighted.csv").write_text("trend,plunge,w\n" + "".join(
        f"{t:.6f},{p:.6f},{w}\n" for t, p, w in zip(trend, plunge, weights)))
    (tmp_path / "repeated.csv").write_text("trend,plunge\n" + "".join(
        f"{t:.6f},{p:.6f}\n" * w for t, p, w in zip(trend, plunge, weights)))
    for method in ["cone", "kamb", "schmidt", "fisher-kernel"]:
        _, weighted, _ = run("stats", "weighted.csv", "--weight", "w", "--json", "--method",
                             method, cwd=tmp_path)
        _, repeated, _ = run("stats", "repeated.csv", "--json", "--method", method,
                             cwd=tmp_path)
        weighted, repeated = json.loads(weighted), json.loads(repeated)
        assert weighted.pop("weight_total") == repeated["n"]
        for key in ["n", "lines", "file", "path"]:
            weighted.pop(key), repeated.pop(key)
        assert weighted == repeated, method


@pytest.mark.parametrize("command", [["stats"], ["plot", "-o", "out.svg"], ["plot", "-o", "out.plt"]])
@pytest.mark.parametrize("cells, options, message", [
    ("10,20,-1", ["--weight", "w"], 'data.csv line 3: column 3 (w): "-1" is not a weight'),
    ("10,20,x", ["--weight", "w"], 'data.csv line 3: column 3 (w): "x" is not a number'),
    ("10,20,", ["--weight", "w"], "data.csv line 3: column 3 (w): empty is not a number"),
    ("10,20,2000", ["--weight", "w"], 'data.csv line 3: column 3 (w): "2000" is not a weight'),
    ("10,20,1", ["--weight", "mass"], 'data.csv line 1: --weight: no column "mass"'),
    ("10,20,1", ["--terzaghi", "90/0"], "data.csv line 2: a line, not a plane: --terzaghi"),
    ("10,20,1", ["--terzaghi", "90"], "--terzaghi: must be TREND/PLUNGE[,MAX]"),
    ("10,20,1", ["--terzaghi", "90/0,0.5"], "--terzaghi: must be TREND/PLUNGE[,MAX]"),
    ("10,20,1", ["--weight", "w", "--terzaghi", "90/0"], "--weight, --terzaghi: one or the other"),
])
def test_bad_weights_are_refused_in_one_line_and_nothing_is_written(tmp_path, command, cells,
                                                                     options, message):
    (tmp_path / "data.csv").write_text("trend,plunge,w\n30,40,1\n" + cells + "\n")
    code, out, err = run(command[0], "data.csv", *command[1:], *options, cwd=tmp_path)
    assert code == 2
    assert err.startswith("orivex: " + message), err
    assert err.count("\n") == 1
    assert out == ""
    assert sorted(p.name for p in tmp_path.iterdir()) == ["data.csv"]


def test_weights_need_a_table_and_are_not_classic(tmp_path):
    (tmp_path / "data.orx").write_text("Lower * data\r\n 30.0 40.0 L N\r\n")
    code, _, err = run("stats", "data.orx", "--weight", "w", cwd=tmp_path)
    assert code == 2 and "--weight: data.orx is an .ORX, which has no columns" in err
    code, _, err = run("plot", "data.orx", "--terzaghi", "90/0", "--classic", "-o", "d.plt",
                       cwd=tmp_path)
    assert code == 2 and "--classic: the interactive program knows no weights" in err
    assert sorted(p.name for p in tmp_path.iterdir()) == ["data.orx"]


def test_the_ellipse_layer_draws_each_set(tmp_path):
    trend, plunge, _ = elliptical_sample(200, 2)
    rows = "".join(f"{t:.4f},{p:.4f},{'A' if k % 2 else 'B'}\n"
                   for k, (t, p) in enumerate(zip(trend, plunge)))
    (tmp_path / "sets.csv").write_text("trend,plunge,set\n" + rows)
    code, _, err = run("plot", "sets.csv", "--by", "set", "--points", "--fill", "--ellipse",
                       "-o", "sets.svg", cwd=tmp_path)
    assert code == 0, err
    svg = (tmp_path / "sets.svg").read_text()
    assert "95 % confidence ellipse of A" in svg and "95 % confidence ellipse of B" in svg


def test_sets_take_the_terzaghi_weights(tmp_path):
    # Steep planes of two sets met along a line trending 090: poles along it
    # (200 met) and at 78 degrees to it (42 met, each weighing 1 / cos 78).
    rng = np.random.default_rng(4)
    rows = [f"{270 + rng.normal(0, 3):.3f},{90 - abs(rng.normal(0, 3)):.3f}\n" for _ in range(200)]
    rows += [f"{348 + rng.normal(0, 3):.3f},{90 - abs(rng.normal(0, 3)):.3f}\n" for _ in range(42)]
    (tmp_path / "scan.csv").write_text("dip_direction,dip\n" + "".join(rows))
    _, plain, _ = run("sets", "scan.csv", "-k", "2", "--json", cwd=tmp_path)
    code, weighted, err = run("sets", "scan.csv", "-k", "2", "--json", "--terzaghi", "90/0",
                              cwd=tmp_path)
    assert code == 0, err
    plain = sorted(json.loads(plain)["sets"], key=lambda s: s["count"])
    weighted = sorted(json.loads(weighted)["sets"], key=lambda s: s["count"])
    assert [s["count"] for s in plain] == [42, 200] == [s["count"] for s in weighted]
    assert [s["weight"] for s in plain] == [42, 200]
    # The undersampled set comes out as abundant as the other.
    assert 0.8 < weighted[0]["weight"] / weighted[1]["weight"] < 1.3


def test_python_statistics_take_the_weights_of_the_command(tmp_path):
    import orivex
    trend, plunge, weights = elliptical_sample(120, 8)
    (tmp_path / "w.csv").write_text("trend,plunge,w\n" + "".join(
        f"{t},{p},{w}\n" for t, p, w in zip(trend, plunge, weights)))
    _, out, _ = run("stats", "w.csv", "--weight", "w", "--json", "--confidence", "99",
                    cwd=tmp_path)
    command = json.loads(out)
    figures = orivex.statistics(trend, plunge, weight=weights, confidence=99)
    for key in ["weight_total", "eigenvalues", "fisher", "kent", "density"]:
        assert figures[key] == command[key], key
    kind = np.full(len(trend), "P")
    planes = orivex.statistics(trend, plunge, kind=kind, terzaghi=(90, 0))
    assert planes["weight_total"] > len(trend)
    with pytest.raises(ValueError, match="a line, not a plane"):
        orivex.statistics(trend, plunge, terzaghi=(90, 0))
    with pytest.raises(ValueError, match=r"weight\[0\]: must be a positive number"):
        orivex.statistics(trend, plunge, weight=-np.ones(len(trend)))


def test_the_rows_no_set_took_get_no_ellipse(tmp_path):
    trend, plunge, _ = elliptical_sample(90, 6)
    rows = "".join(f"{t:.4f},{p:.4f},{'A' if k % 3 else ''}\n"
                   for k, (t, p) in enumerate(zip(trend, plunge)))
    (tmp_path / "sets.csv").write_text("trend,plunge,set\n" + rows)
    code, _, err = run("plot", "sets.csv", "--by", "set", "--points", "--ellipse", "-o", "s.svg",
                       cwd=tmp_path)
    assert code == 0, err
    svg = (tmp_path / "s.svg").read_text()
    assert "confidence ellipse of A" in svg and "confidence ellipse of (no set)" not in svg
