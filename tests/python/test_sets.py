"""orivex.sets against the command line (the same dict as --json, the same
table) and each set's figures against numpy: the orientation tensor's
eigenvalues, the Fisher mean, k and alpha95 of the set's poles turned to the
side of its first eigenvector (Fisher 1953), from the rows the table assigns."""

import csv
import json
import os
import subprocess

import numpy as np
import pytest

import orivex

ORIVEX = os.environ["ORIVEX"]
SAMPLES = os.environ["SAMPLES_DIR"]


def command(*arguments, cwd=None):
    run = subprocess.run([ORIVEX, "sets", *arguments], capture_output=True, text=True, cwd=cwd)
    return run


def pole_vectors(dip_direction, dip):
    """Unit vectors (north, east, down) of the poles of planes."""
    trend = np.radians(np.asarray(dip_direction, dtype=float) + 180.0)
    plunge = np.radians(90.0 - np.asarray(dip, dtype=float))
    return np.column_stack([np.cos(plunge) * np.cos(trend), np.cos(plunge) * np.sin(trend),
                            np.sin(plunge)])


def axis_of(v):
    v = v if v[2] >= 0 else -v
    return np.degrees(np.arctan2(v[1], v[0])) % 360.0, np.degrees(np.arcsin(min(1.0, v[2])))


@pytest.mark.parametrize("k", ["3", "auto"])
def test_the_module_gives_the_commands_report_and_table(tmp_path, k):
    joints = os.path.join(SAMPLES, "JOINTS.ORX")
    run = command(joints, "-k", k, "--json", "-o", str(tmp_path / "command.csv"))
    assert run.returncode == 0, run.stderr
    result = orivex.sets(joints, k=k, output=tmp_path / "module.csv")
    assert result == json.loads(run.stdout)
    assert (tmp_path / "module.csv").read_bytes() == (tmp_path / "command.csv").read_bytes()


def test_each_sets_figures_against_numpy(tmp_path):
    table = tmp_path / "sets.csv"
    run = command(os.path.join(SAMPLES, "joints.csv"), "-k", "3", "--json", "-o", str(table))
    assert run.returncode == 0, run.stderr
    report = json.loads(run.stdout)
    with open(table, newline="") as f:
        rows = list(csv.DictReader(f))
    assert len(rows) == 170
    assert sum(set_["count"] for set_ in report["sets"]) == 170
    for found in report["sets"]:
        members = [r for r in rows if r["set"] == found["name"]]
        assert len(members) == found["count"]
        x = pole_vectors([r["DipDir"] for r in members], [r["Dip"] for r in members])
        values, vectors = np.linalg.eigh(x.T @ x / len(x))
        np.testing.assert_allclose(found["eigenvalues"], values[::-1], atol=1e-9)
        first = vectors[:, 2]
        turned = np.where((x @ first < 0)[:, None], -x, x)
        resultant = turned.sum(axis=0)
        r = np.linalg.norm(resultant)
        n = len(x)
        assert found["fisher_k"] == pytest.approx((n - 1) / (n - r), rel=1e-9)
        alpha95 = np.degrees(np.arccos(1 - (n - r) / r * (20 ** (1 / (n - 1)) - 1)))
        assert found["alpha95"] == pytest.approx(alpha95, rel=1e-9)
        trend, plunge = axis_of(resultant / r)
        assert found["mean_axis"]["trend"] == pytest.approx(trend, abs=1e-7)
        assert found["mean_axis"]["plunge"] == pytest.approx(plunge, abs=1e-7)
        # The joints of the table's own sets stay together.
        given = {r["Set_given"] for r in members}
        assert len(given - {"scatter"}) == 1


@pytest.mark.parametrize("keywords, message", [
    ({"k": 0}, "-k: must be a whole number of sets, 1 to 20, or auto"),
    ({"k": 21}, "-k: must be a whole number of sets, 1 to 20, or auto"),
    ({"windows": ["J=10/10/95"]}, "--window J: the angle must be 0 to 90 degrees"),
    ({"k": 2, "max_angle": -1}, "--max-angle: must be 0 to 90 degrees"),
])
def test_the_module_refuses_in_the_commands_words(tmp_path, keywords, message):
    output = tmp_path / "out.csv"
    with pytest.raises(ValueError, match="^" + message.replace("(", r"\(") + "$"):
        orivex.sets(os.path.join(SAMPLES, "JOINTS.ORX"), output=output, **keywords)
    assert not output.exists()
