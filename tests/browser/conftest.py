"""The workbench's server, started for each test module from the built orivex."""

import os
import re
import signal
import subprocess
import time
from pathlib import Path

import pytest

ORIVEX = os.environ.get("ORIVEX", "orivex")
SAMPLES = Path(os.environ.get("SAMPLES_DIR", Path(__file__).parents[2] / "samples")).resolve()


class Served:
    def __init__(self, process, address):
        self.process = process
        self.address = address
        match = re.fullmatch(r"http://127\.0\.0\.1:(\d+)/\?token=([A-Za-z0-9_-]+)", address)
        assert match, address
        self.port = int(match.group(1))
        self.token = match.group(2)
        self.base = f"http://127.0.0.1:{self.port}"


def start_server(*arguments, cwd=None):
    """orivex serve with its arguments; its one line of standard output read
    within 10 seconds."""
    process = subprocess.Popen([ORIVEX, "serve", "--no-open", *map(str, arguments)],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=cwd)
    deadline = time.monotonic() + 10
    line = ""
    while not line and time.monotonic() < deadline:
        line = process.stdout.readline().strip()
        if process.poll() is not None:
            break
    assert line, f"orivex serve printed no address: {process.stderr.read()}"
    return Served(process, line)


def stop_server(served, sig=signal.SIGTERM):
    """Stops it by the signal; its exit code (it must end within 10 s)."""
    served.process.send_signal(sig)
    try:
        return served.process.wait(timeout=10)
    finally:
        if served.process.poll() is None:
            served.process.kill()
            served.process.wait()


@pytest.fixture(scope="module")
def server():
    # Run where the samples are, named as a user names them.
    served = start_server(Path(SAMPLES.name) / "FOLD.ORX", cwd=SAMPLES.parent)
    yield served
    assert stop_server(served) == 0
