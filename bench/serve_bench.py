#!/usr/bin/python3
"""Benchmark of orivex serve (not a test: nothing is asserted).

The redraw after a control change, server side (counting, contouring, the
SVG), for 10^5 and 10^6 data: the first figure (which reads the table),
then the median of the figures after each change of the density method and
of the levels. Then the page's first view of `orivex serve samples/FOLD.ORX`:
from the start of the program to the figure shown in headless Chromium (the
address printed, the page, its modules, the choices, the sources, the first
figure).

Usage: bench/serve_bench.py [BUILD_FOLDER]   (default build)
"""

import http.client
import json
import math
import random
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

root = Path(__file__).resolve().parents[1]
orivex = str((root / (sys.argv[1] if len(sys.argv) > 1 else "build") / "orivex").resolve())


def start(*arguments):
    started = time.perf_counter()
    process = subprocess.Popen([orivex, "serve", "--no-open", *map(str, arguments)],
                               stdout=subprocess.PIPE, text=True)
    address = process.stdout.readline().strip()
    return process, address, time.perf_counter() - started


def post(address, path, body):
    port = int(address.split(":")[2].split("/")[0])
    token = address.split("token=")[1]
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=600)
    started = time.perf_counter()
    connection.request("POST", path, body=json.dumps(body),
                       headers={"Cookie": f"orivex_token={token}", "Host": f"127.0.0.1:{port}"})
    response = connection.getresponse()
    text = response.read()
    elapsed = time.perf_counter() - started
    assert response.status == 200, text[:200]
    return elapsed


def table(path, n):
    # Three clusters of lines and a uniform background, trend and plunge.
    rng = random.Random(n)
    centres = [(40, 30), (200, 60), (300, 10)]
    with open(path, "w") as out:
        out.write("trend,plunge\n")
        for i in range(n):
            if i % 4 == 3:
                t, p = rng.uniform(0, 360), math.degrees(math.asin(rng.random()))
            else:
                ct, cp = centres[i % 3]
                t, p = (ct + rng.gauss(0, 12)) % 360, abs(cp + rng.gauss(0, 8)) % 90
            out.write(f"{t:.1f},{p:.1f}\n")


def redraws(n, folder):
    path = folder / f"lines-{n}.csv"
    table(path, n)
    process, address, _ = start(path)
    try:
        figure = lambda **density: {"data": [{"source": 1}],
                                    "layer": [{"kind": "density", **density}]}
        first = post(address, "/api/figure", figure())
        changes = []
        for _ in range(3):
            for density in ({"method": "kamb"}, {"method": "cone"}, {"levels": [2, 4, 6, 8]},
                            {"method": "schmidt"}):
                changes.append(post(address, "/api/figure", figure(**density)))
        print(f"{n:>9,} data  first figure {first * 1000:7.0f} ms   redraw after a change "
              f"median {statistics.median(changes) * 1000:5.0f} ms, "
              f"max {max(changes) * 1000:5.0f} ms")
    finally:
        process.terminate()
        process.wait()


def first_view():
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        from selenium.webdriver.support.ui import WebDriverWait
    except ImportError:
        print("first view: selenium is not installed")
        return
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ["--headless=new", "--no-sandbox", "--disable-gpu"]:
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.get("about:blank")
    try:
        times = []
        for _ in range(5):
            started = time.perf_counter()
            process, address, printed = start(root / "samples" / "FOLD.ORX")
            driver.get(address)
            WebDriverWait(driver, 30, poll_frequency=0.01).until(
                lambda d: d.execute_script(
                    "return document.getElementById('status').textContent.startsWith('drawn')"))
            times.append((printed, time.perf_counter() - started))
            process.terminate()
            process.wait()
        print(f"first view of samples/FOLD.ORX: address printed after "
              f"{statistics.median(t[0] for t in times) * 1000:.0f} ms, figure shown after "
              f"{statistics.median(t[1] for t in times) * 1000:.0f} ms (median of 5)")
    finally:
        driver.quit()


with tempfile.TemporaryDirectory() as scratch:
    for n in (10**5, 10**6):
        redraws(n, Path(scratch))
first_view()
