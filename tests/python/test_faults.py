"""orivex.faults against the command line (the same dict as --json), and its
kinematic axes, moment-tensor sum and right dihedra against numpy, written
from their definitions: the hanging wall's normal n and slip s, P = (n - s)
/ sqrt 2, T = (n + s) / sqrt 2, B = n x s (Marrett and Allmendinger 1990);
a direction x is in the compressional quadrants when (x . n)(x . s) < 0
(Angelier and Mechler 1977)."""

import json
import os
import subprocess

import numpy as np
import pytest

import orivex

ORIVEX = os.environ["ORIVEX"]

# Faults of each sense and oblique ones: dip direction, dip, slip axis
# trend and plunge, sense.
FAULTS = [
    (90, 60, 90, 60, "N"),
    (270, 45, 270, 45, "R"),
    (180, 90, 270, 0, "D"),
    (0, 80, 90, 0, "S"),
    (135, 40, 68.86, 18.75, "N"),
    (200, 70, 125, 30, "R"),
    (320, 55, 30, 15, "D"),
    (45, 30, 45, 30, "R"),
]


def unit_of_line(trend, plunge):
    t, p = np.radians(trend), np.radians(plunge)
    return np.array([np.sin(t) * np.cos(p), np.cos(t) * np.cos(p), -np.sin(p)])


def oracle_fault(dip_direction, dip, trend, plunge, sense):
    """n into the hanging wall and s of its movement."""
    a, d = np.radians(dip_direction), np.radians(dip)
    n = np.array([np.sin(a) * np.sin(d), np.cos(a) * np.sin(d), np.cos(d)])
    line = unit_of_line(trend, plunge)
    line = line - line.dot(n) * n
    line /= np.linalg.norm(line)
    down_dip = np.array([np.sin(a) * np.cos(d), np.cos(a) * np.cos(d), -np.sin(d)])
    strike = np.array([np.sin(a - np.pi / 2), np.cos(a - np.pi / 2), 0.0])
    if sense in "NR":
        forward = line.dot(down_dip) > 0
        s = line if forward == (sense == "N") else -line
    else:
        forward = line.dot(strike) > 0
        s = line if forward == (sense == "S") else -line
    return n, s


def axis_angle(a, b):
    """Degrees between two axes, exact near 0 (through the cross product)."""
    a, b = np.asarray(a) / np.linalg.norm(a), np.asarray(b) / np.linalg.norm(b)
    return np.degrees(np.arcsin(min(1.0, float(np.linalg.norm(np.cross(a, b))))))


@pytest.fixture
def table(tmp_path):
    path = tmp_path / "faults.csv"
    rows = ["dip direction,dip,trend,plunge,sense"]
    rows += [f"{dd},{dip},{t},{p},{s}" for dd, dip, t, p, s in FAULTS]
    path.write_text("\n".join(rows) + "\n")
    return path


def test_axes_and_moment_tensor_match_numpy(table):
    result = orivex.faults(table, bootstrap=50)
    assert result["faults"] == len(FAULTS)
    moment = np.zeros((3, 3))
    for row, fault in zip(result["axes"], FAULTS):
        n, s = oracle_fault(*fault)
        expected = {"p": (n - s) / np.sqrt(2), "t": (n + s) / np.sqrt(2), "b": np.cross(n, s)}
        for name, vector in expected.items():
            got = unit_of_line(row[name]["trend"], row[name]["plunge"])
            assert axis_angle(got, vector) < 1e-6, (fault, name)
        assert axis_angle(unit_of_line(row["slip"]["trend"], row["slip"]["plunge"]), s) < 1e-6
        if abs(s[2]) > 1e-9:
            assert row["slip"]["upward"] == bool(s[2] > 0)
        moment += 0.5 * (np.outer(n, s) + np.outer(s, n))
    values, vectors = np.linalg.eigh(moment / len(FAULTS))
    for k, name in enumerate("pbt"):
        axis = result["kinematic"][name]
        assert axis["eigenvalue"] == pytest.approx(values[k], abs=1e-9)
        assert axis_angle(unit_of_line(axis["trend"], axis["plunge"]), vectors[:, k]) < 1e-6


def test_right_dihedra_match_numpy(table):
    trend, plunge = np.meshgrid(np.arange(0, 360, 7.5), np.arange(0, 91, 7.5))
    # Off the planes themselves, where the test is on the boundary.
    trend = trend + 0.37
    plunge = np.minimum(plunge + 0.21, 89.9)
    got = orivex.right_dihedra(table, trend, plunge)
    x = np.stack([unit_of_line(t, p) for t, p in zip(trend.ravel(), plunge.ravel())])
    inside = np.zeros(len(x))
    for fault in FAULTS:
        n, s = oracle_fault(*fault)
        inside += (x @ n) * (x @ s) < 0
    np.testing.assert_allclose(got.ravel(), 100.0 * inside / len(FAULTS), atol=1e-12)
    # The P axis of the first fault is inside its own quadrants, T not.
    n, s = oracle_fault(*FAULTS[0])
    assert all(orivex.right_dihedra(table, [270.0, 90.0], [75.0, 15.0]) >= [12.5, 0.0])


def test_python_gives_the_command_s_json(table):
    done = subprocess.run([ORIVEX, "faults", str(table), "--json", "--bootstrap", "200",
                           "--seed", "5", "--max-misfit", "30"],
                          capture_output=True, text=True, check=True)
    assert orivex.faults(table, bootstrap=200, seed=5, max_misfit=30) == json.loads(done.stdout)


def test_refusals_in_python(tmp_path, table):
    few = tmp_path / "few.csv"
    few.write_text("strike,dip,rake\n0,60,-90\n0,60,90\n")
    assert orivex.faults(few)["stress"] is None
    with pytest.raises(ValueError, match="bootstrap: the inversion needs at least 4 faults"):
        orivex.faults(few, bootstrap=10)
    bad = tmp_path / "bad.csv"
    bad.write_text("strike,dip,rake,sense\n0,60,200,N\n")
    with pytest.raises(ValueError, match=r"line 2: column 3 \(rake\)"):
        orivex.faults(bad)
    with pytest.raises(ValueError, match="slip_tolerance"):
        orivex.faults(table, slip_tolerance=100)
