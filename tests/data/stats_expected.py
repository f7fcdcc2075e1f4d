#!/usr/bin/env python3
"""Expected orientation statistics of the stats_*.orx fixtures.

An independent computation with numpy, run once when the fixtures were
written; its output, stats_expected.json, is what the tests compare with.
Run from this folder with numpy (Debian python3-numpy):
    /usr/bin/python3 stats_expected.py > stats_expected.json

Conventions: vectors (north, east, down); an axis is reported by its lower
end, a horizontal one by the end of trend below 180; angles in the data
files are degrees, turned into radians by the same constant the data reader
uses (57.29577951).
"""
import glob
import json
import math
import os

import numpy as np

DEGREES_PER_RADIAN = 57.29577951


def sector_direction(letter):
    return {"N": 0.0, "E": 90.0, "S": 180.0, "W": 270.0}[letter]


def angle_between_trends(a, b):
    d = abs((a - b) % 360.0)
    return min(d, 360.0 - d)


def read_orx(path):
    """(hemisphere, [(trend, plunge) of ordinary data], lines, planes, special)."""
    with open(path, "rb") as f:
        text = f.read().decode("ascii")
    rows = [r for r in text.replace("\r\n", "\n").split("\n") if r.strip()]
    hemisphere = rows[0][:5]
    data, lines, planes, special = [], 0, 0, 0
    for row in rows[1:]:
        first, second, letter, symbol = row.split()
        first, second = float(first), float(second)
        if letter == "L":
            trend, plunge = first, second
        else:
            if letter == "P":
                dip_direction = first
            else:
                # Of strike + 90 and strike - 90, the one the letter points to.
                candidates = [(first + 90.0) % 360.0, (first - 90.0) % 360.0]
                dip_direction = min(
                    candidates, key=lambda d: angle_between_trends(d, sector_direction(letter)))
            trend = dip_direction + 180.0
            plunge = 90.0 - second if second >= 0.0 else -90.0 - second
        if hemisphere == "Upper":
            trend += 180.0
        if hemisphere == "Both " and plunge < 0.0:
            trend, plunge = trend + 180.0, -plunge
        if symbol != "N":
            special += 1
            continue
        if letter == "L":
            lines += 1
        else:
            planes += 1
        data.append((trend % 360.0, plunge))
    return hemisphere, data, lines, planes, special


def unit_vector(trend, plunge):
    azimuth = trend / DEGREES_PER_RADIAN
    colatitude = (90.0 - plunge) / DEGREES_PER_RADIAN
    return np.array([math.sin(colatitude) * math.cos(azimuth),
                     math.sin(colatitude) * math.sin(azimuth), math.cos(colatitude)])


def axis(v):
    v = np.asarray(v, dtype=float)
    v = v / np.linalg.norm(v)
    if v[2] < -1e-12 or (abs(v[2]) <= 1e-12 and not 0.0 <= math.atan2(v[1], v[0]) < math.pi):
        v = -v
    trend = math.degrees(math.atan2(v[1], v[0])) % 360.0
    plunge = math.degrees(math.asin(max(-1.0, min(1.0, v[2]))))
    return {"trend": trend, "plunge": plunge}


def bingham_moments(k1, k2):
    """Normalising constant and E[x3^2], E[x2^2] by direct quadrature over the
    sphere: Gauss-Legendre in u = x1 on panels graded towards u = 1, the
    trapezoid rule (exact for these trigonometric integrands) round x1."""
    nodes, weights = np.polynomial.legendre.leggauss(64)
    breaks = [0.0] + [1.0 - 10.0 ** (-m) for m in range(1, 15)] + [1.0]
    u, w = [], []
    for a, b in zip(breaks[:-1], breaks[1:]):
        u.append((b - a) / 2.0 * nodes + (a + b) / 2.0)
        w.append((b - a) / 2.0 * weights)
    u, w = np.concatenate(u), np.concatenate(w)
    phi = np.arange(512) * (2.0 * math.pi / 512)
    s = (1.0 - u * u)[:, None]
    x3 = s * np.cos(phi)[None, :] ** 2
    x2 = s * np.sin(phi)[None, :] ** 2
    f = np.exp(k1 * x3 + k2 * x2)
    weight = w[:, None] / 512.0  # mean over the sphere: (1/4 pi) 2 int_0^1 du dphi
    normalising = np.sum(f * weight)
    return normalising, np.sum(x3 * f * weight) / normalising, np.sum(x2 * f * weight) / normalising


def bingham(s2, s3):
    """Maximum likelihood k1 <= k2 <= 0: E[x3^2] = S3, E[x2^2] = S2, by
    Newton's method with a finite-difference Jacobian."""
    k = np.array([min(0.0, 1.5 - 0.5 / s3), min(0.0, 1.5 - 0.5 / s2)])
    target = np.array([s3, s2])
    for _ in range(100):
        _, m3, m2 = bingham_moments(*k)
        residual = np.array([m3, m2]) - target
        if np.max(np.abs(residual)) < 1e-14:
            break
        jacobian = np.zeros((2, 2))
        for j in range(2):
            h = 1e-6 * max(1.0, abs(k[j]))
            up, down = k.copy(), k.copy()
            up[j] += h
            down[j] -= h
            jacobian[:, j] = (np.array(bingham_moments(*up)[1:]) -
                              np.array(bingham_moments(*down)[1:])) / (2.0 * h)
        step = np.linalg.solve(jacobian, -residual)
        while np.any(k + step > 0.0):
            step /= 2.0
        k = k + step
    return float(k[0]), float(k[1])


def statistics(path):
    _, data, lines, planes, special = read_orx(path)
    x = np.array([unit_vector(t, p) for t, p in data])
    n = len(x)
    tensor = x.T @ x / n
    values, vectors = np.linalg.eigh(tensor)
    order = np.argsort(values)[::-1]
    s = values[order]
    e = [vectors[:, i] for i in order]
    tolerance = 1e-9
    result = {
        "file": os.path.basename(path),
        "n": n, "lines": lines, "planes": planes, "special_left_out": special,
        "eigenvalues": [float(v) for v in s],
        # An eigenvector of a repeated eigenvalue is any in its plane.
        "eigenvector_determined": [bool(s[0] - s[1] > tolerance),
                                   bool(s[0] - s[1] > tolerance and s[1] - s[2] > tolerance),
                                   bool(s[1] - s[2] > tolerance)],
        "eigenvectors": [axis(v) for v in e],
    }
    # On one great circle (S3 = 0) C is infinite and K undefined: null both.
    flat = s[2] <= tolerance
    result["woodcock_c"] = None if flat else math.log(s[0] / s[2])
    result["woodcock_k"] = None if flat or s[1] - s[2] <= tolerance else math.log(
        s[0] / s[1]) / math.log(s[1] / s[2])
    pole = axis(e[2])
    dip_direction = (pole["trend"] + 180.0) % 360.0
    result["girdle"] = {"dip_direction": dip_direction, "dip": 90.0 - pole["plunge"],
                        "strike": (dip_direction - 90.0) % 360.0}
    result["girdle_pole"] = pole
    e1 = np.array([unit_vector(result["eigenvectors"][0]["trend"],
                               result["eigenvectors"][0]["plunge"])])[0]
    turned = np.array([v if v @ e1 >= 0.0 else -v for v in x])
    total = turned.sum(axis=0)
    r = float(np.linalg.norm(total))
    cosine = 1.0 - (n - r) / r * ((1.0 / 0.05) ** (1.0 / (n - 1.0)) - 1.0)
    mean = axis(total)
    result["fisher"] = {"trend": mean["trend"], "plunge": mean["plunge"], "r": r,
                        "r_over_n": r / n, "k": (n - 1.0) / (n - r),
                        "alpha95": math.degrees(math.acos(cosine)) if cosine >= -1.0 else None,
                        "spherical_variance": 1.0 - r / n}
    k1, k2 = (None, None) if flat else bingham(s[1], s[2])
    result["bingham"] = {"k1": k1, "k2": k2}
    return result


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    files = sorted(glob.glob(os.path.join(here, "stats_*.orx")))
    print(json.dumps([statistics(f) for f in files], indent=1))
