"""The workbench in a real browser (headless Chromium through selenium),
driven as a user would: open it with its token, load a sample, change the
method, click a datum, draw a window of a set, export."""

import csv
import math
import os
import re
import shutil
import subprocess
import time
from pathlib import Path

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

from conftest import ORIVEX, SAMPLES

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
pytestmark = pytest.mark.skipif(not (os.path.exists(CHROMIUM) and os.path.exists(CHROMEDRIVER)),
                                reason="Chromium and its driver are not installed")


@pytest.fixture(scope="module")
def downloads(tmp_path_factory):
    return tmp_path_factory.mktemp("downloads")


@pytest.fixture(scope="module")
def browser(downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1400,1000",
                     "--disable-dev-shm-usage", "--no-first-run"]:
        options.add_argument(argument)
    options.add_experimental_option("prefs", {
        "download.default_directory": str(downloads),
        "download.prompt_for_download": False,
        "profile.default_content_setting_values.automatic_downloads": 1,
    })
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.execute_cdp_cmd("Page.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": str(downloads)})
    yield driver
    driver.quit()


def wait(browser, condition, timeout=20):
    return WebDriverWait(browser, timeout, poll_frequency=0.05).until(lambda _: condition())


def figure_svg(browser):
    return browser.execute_script(
        "const s = document.querySelector('#figure svg.figure'); return s ? s.outerHTML : '';")


def redrawn(browser, before):
    """Waits for a figure other than before, drawn without a message."""
    wait(browser, lambda: figure_svg(browser) not in ("", before)
         and browser.find_element(By.ID, "status").text.startswith("drawn"))
    return figure_svg(browser)


def downloaded(downloads, name, timeout=20):
    path = downloads / name
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if path.exists() and not (downloads / (name + ".crdownload")).exists() and path.stat().st_size:
            return path
        time.sleep(0.05)
    raise AssertionError(f"{name} was not downloaded: {sorted(p.name for p in downloads.iterdir())}")


# The directions of the data, independently of the library: a pole is the
# dip direction + 180 plunging 90 - dip; unit vectors x east, y north, z down.
def pole_of(dip_direction, dip):
    return (dip_direction + 180) % 360, 90 - dip


def vector(trend, plunge):
    t, p = math.radians(trend), math.radians(plunge)
    return (math.cos(p) * math.sin(t), math.cos(p) * math.cos(t), math.sin(p))


def axial_angle(a, b):
    u, v = vector(*a), vector(*b)
    return math.degrees(math.acos(min(1.0, abs(sum(x * y for x, y in zip(u, v))))))


def net_point(trend, plunge):
    """Lambert equal-area: r = sqrt(2) sin(theta / 2) of the primitive's radius."""
    r = math.sqrt(2) * math.sin(math.radians(90 - plunge) / 2)
    return r * math.sin(math.radians(trend)), r * math.cos(math.radians(trend))


def client_point(browser, trend, plunge):
    east, north = net_point(trend, plunge)
    return browser.execute_script("""
        const app = window.workbench;
        const {cx, cy, r} = app.figure.net;
        const p = new DOMPoint(cx + arguments[0] * r, cy - arguments[1] * r)
            .matrixTransform(app.svg.getScreenCTM());
        return [p.x, p.y];""", east, north)


def joints():
    with open(SAMPLES / "joints.csv", newline="") as table:
        return [(line, row) for line, row in enumerate(csv.DictReader(table), start=2)]


def test_the_workbench_as_a_user_works_it(server, browser, downloads, tmp_path):
    browser.get(server.address)
    # The page opens with the file of the command line drawn.
    first = redrawn(browser, "")
    assert "N = 36" in first
    assert browser.execute_script("return location.search") == ""

    # Load a sample through the page's file chooser.
    browser.find_element(By.NAME, "upload").send_keys(str(SAMPLES / "joints.csv"))
    with_joints = redrawn(browser, first)
    assert "N = 206" in with_joints
    assert "joints.csv" in browser.find_element(By.ID, "data-sets").text

    # Another method: the figure changes.
    Select(browser.find_element(By.NAME, "method")).select_by_value("kamb")
    kamb = redrawn(browser, with_joints)
    assert "Kamb" in kamb or "sigma" in kamb

    # A click on the most isolated pole of the joints shows its row.
    rows = joints()
    poles = [pole_of(float(row["DipDir"]), float(row["Dip"])) for _, row in rows]
    def isolation(i):
        return min(axial_angle(poles[i], poles[j]) for j in range(len(poles)) if j != i)
    chosen = max(range(len(poles)), key=isolation)
    assert isolation(chosen) > 4
    line, row = rows[chosen]
    x, y = client_point(browser, *poles[chosen])
    actions = ActionBuilder(browser)
    actions.pointer_action.move_to_location(round(x), round(y))
    actions.pointer_action.click()
    actions.perform()
    wait(browser, lambda: "line" in browser.find_element(By.ID, "picked-row").text)
    shown = browser.find_element(By.ID, "picked-row").text
    assert "joints.csv" in shown
    assert f"line {line}" in shown
    for column in ("DipDir", "Dip", "Set"):
        assert f"{column} {row[column]}" in shown
    # The pointer's readout there is that pole (the page's inverse of the net).
    reading = browser.find_element(By.ID, "pointer-direction").text
    trend, plunge = (float(v) for v in re.fullmatch(r"line (\S+) / (\S+)", reading).groups())
    assert axial_angle((trend, plunge), poles[chosen]) < 1.5
    assert "dip direction / dip" in browser.find_element(By.ID, "pointer-plane").text

    # A window about the first joint's pole, dragged out to about 20 degrees,
    # makes the set S1 of the data inside it.
    axis = poles[0]
    edge = (axis[0], axis[1] + 20 if axis[1] < 60 else axis[1] - 20)
    browser.find_element(By.ID, "draw-window").click()
    start = client_point(browser, *axis)
    end = client_point(browser, *edge)
    actions = ActionBuilder(browser)
    actions.pointer_action.move_to_location(round(start[0]), round(start[1]))
    actions.pointer_action.pointer_down()
    for step in range(1, 6):
        actions.pointer_action.move_to_location(round(start[0] + (end[0] - start[0]) * step / 5),
                                                round(start[1] + (end[1] - start[1]) * step / 5))
    actions.pointer_action.pointer_up()
    actions.perform()
    with_set = redrawn(browser, kamb)
    drawn_svg = browser.execute_script("return window.workbench.figure.svg")
    windows = browser.execute_script("return window.workbench.windows")
    assert len(windows) == 1 and windows[0]["set"] == "S1"
    window = windows[0]
    assert window["source"] != 1
    assert abs(window["angle"] - 20) < 2
    sets = [s["name"] for s in browser.execute_script("return window.workbench.figure.sets")]
    assert sets == ["FOLD", "S1", "J1", "J3", "J2", "scatter"]


    # The table with its set column: the rows inside the window are S1, the
    # others keep their set.
    browser.find_element(By.CSS_SELECTOR, f"button.export-sets[data-source='{window['source']}']").click()
    table = downloaded(downloads, "joints-sets.csv")
    exported = list(csv.DictReader(table.open(newline="")))
    assert len(exported) == len(rows)
    inside = 0
    for (_, row), pole, out in zip(rows, poles, exported):
        assert (out["DipDir"], out["Dip"]) == (row["DipDir"], row["Dip"])
        angle = axial_angle(pole, (window["trend"], window["plunge"]))
        if abs(angle - window["angle"]) < 1e-6:
            continue
        assert out["Set"] == ("S1" if angle < window["angle"] else row["Set"])
        inside += angle < window["angle"]
    assert inside > 5

    # The statistics of every set drawn.
    wait(browser, lambda: browser.find_elements(By.CSS_SELECTOR, "table.stats[data-set='S1']"))
    # The README's picture (ORIVEX_SCREENSHOT names where it goes).
    browser.execute_script("window.scrollTo(0, 0)")
    browser.save_screenshot(str(tmp_path / "workbench.png"))
    if os.environ.get("ORIVEX_SCREENSHOT"):
        shutil.copy(tmp_path / "workbench.png", os.environ["ORIVEX_SCREENSHOT"])

    # PDF, checked by poppler.
    browser.find_element(By.ID, "export-pdf").click()
    pdf = downloaded(downloads, "figure.pdf")
    info = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True, check=True).stdout
    assert re.search(r"^Pages:\s+1$", info, re.M)
    # 120 mm wide, the page's default width.
    assert re.search(r"^Page size:\s+340\.157 x", info, re.M)

    # The SVG, and the figure file with the tables it names beside it:
    # orivex figure draws the same figure from them.
    browser.find_element(By.ID, "export-svg").click()
    svg = downloaded(downloads, "figure.svg")
    assert svg.read_text() == drawn_svg
    browser.find_element(By.ID, "export-toml").click()
    toml = downloaded(downloads, "figure.toml")
    downloaded(downloads, "joints-sets.csv")
    again = downloads / "again.svg"
    done = subprocess.run([ORIVEX, "figure", str(toml), "-o", str(again)], capture_output=True,
                          text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert again.read_text() == svg.read_text()
