"""The API's refusals, as one table of requests, and the server's ends."""

import http.client
import json
import signal

import pytest

from conftest import SAMPLES, start_server, stop_server

FIGURE = {"data": [{"source": 1}], "layer": [{"kind": "density"}]}
MiB = 1 << 20


def request(server, method, path, body=None, headers=None, token="cookie", length=None):
    """One request by hand, so that every header is the test's: the token
    in the cookie, in the address, or none."""
    connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
    sent = {"Host": f"127.0.0.1:{server.port}"}
    if token == "cookie":
        sent["Cookie"] = f"orivex_token={server.token}"
    elif token == "address":
        path += ("&" if "?" in path else "?") + f"token={server.token}"
    elif token:
        sent["Cookie"] = f"orivex_token={token}"
    sent.update(headers or {})
    data = None if body is None else (body if isinstance(body, bytes) else json.dumps(body).encode())
    if length is not None:
        # The length announced, none of the body sent: the answer must come
        # before it is read.
        connection.putrequest(method, path, skip_host=True)
        for key, value in sent.items():
            connection.putheader(key, value)
        connection.putheader("Content-Length", str(length))
        connection.endheaders()
    else:
        connection.request(method, path, body=data, headers=sent)
    response = connection.getresponse()
    text = response.read().decode()
    connection.close()
    return response, text


CSV_FAULT = b"DipDir,Dip\n120,40\n130,abc\n"

REFUSALS = [
    # (what, method, path, body, extra headers, token, announced length, status, words of the error)
    ("no token", "GET", "/api/sources", None, {}, None, None, 403, "token"),
    ("no token for the page", "GET", "/", None, {}, None, None, 403, "token"),
    ("a wrong token", "GET", "/api/sources", None, {}, "x" * 43, None, 403, "token"),
    ("a foreign host", "GET", "/api/sources", None, {"Host": "orivex.example:80"}, "cookie", None,
     403, "Host"),
    ("a foreign origin", "POST", "/api/figure", FIGURE, {"Origin": "http://orivex.example"},
     "cookie", None, 403, "Origin"),
    ("a foreign origin at our port", "POST", "/api/figure", FIGURE,
     {"Origin": "https://127.0.0.1:1"}, "cookie", None, 403, "Origin"),
    ("an upload over 128 MiB, before it is read", "POST", "/api/upload?name=big.csv", None, {},
     "cookie", 200 * MiB, 413, "128 MiB"),
    ("a figure request over 1 MiB", "POST", "/api/figure", None, {}, "cookie", 2 * MiB, 413,
     "1 MiB"),
    ("an oversized body without the token", "POST", "/api/figure", None, {}, None, 2 * MiB, 413,
     "1 MiB"),
    ("a body without a length", "POST", "/api/figure", None, {"Transfer-Encoding": "chunked"},
     "cookie", None, 411, "Content-Length"),
    ("a bad method", "POST", "/api/figure",
     {"data": [{"source": 1}], "layer": [{"kind": "density", "method": "kam"}]}, {}, "cookie",
     None, 400, "layer[1].method: must be cone, kamb, schmidt or fisher-kernel"),
    ("a sigma of no method", "POST", "/api/figure",
     {"data": [{"source": 1}], "layer": [{"kind": "density", "sigma": 2}]}, {}, "cookie", None,
     400, "layer[1].sigma"),
    ("an unknown key", "POST", "/api/figure", {**FIGURE, "output": "/tmp/x.svg"}, {}, "cookie",
     None, 400, "output: is not a key"),
    ("a path named by the request", "POST", "/api/figure",
     {"data": [{"source": 1, "file": "/etc/passwd"}], "layer": [{"kind": "points"}]}, {},
     "cookie", None, 400, "data[1].file"),
    ("a source that is not there", "POST", "/api/figure",
     {"data": [{"source": 99}], "layer": [{"kind": "points"}]}, {}, "cookie", None, 400,
     "there is no data file 99"),
    ("a window past 90 degrees", "POST", "/api/figure",
     {**FIGURE, "windows": [{"source": 1, "set": "S1", "trend": 10, "plunge": 20, "angle": 95}]},
     {}, "cookie", None, 400, "windows[1]: S1: the angle must be 0 to 90 degrees"),
    ("a window of no set", "POST", "/api/figure",
     {**FIGURE, "windows": [{"source": 1, "trend": 10, "plunge": 20, "angle": 5}]}, {}, "cookie",
     None, 400, "windows[1].set: is needed"),
    ("a set name that would close the TOML table", "POST", "/api/figure",
     {**FIGURE, "colors": {"FOLD\"]\n[net": "#000000"}}, {}, "cookie", None, 400,
     '--colors: there is no data set FOLD"]\n[net'),
    ("not JSON", "POST", "/api/figure", b"{", {}, "cookie", None, 400, "not JSON"),
    ("an upload of another kind", "POST", "/api/upload?name=notes.pdf", b"%PDF", {}, "cookie",
     None, 400, "must end in .orx, .csv, .tsv or .txt"),
    ("an upload the reader refuses", "POST", "/api/upload?name=bad.csv", CSV_FAULT, {}, "cookie",
     None, 400, 'bad.csv line 3: column 2 (Dip): "abc" is not a number (a dip)'),
    ("a density away from the net", "POST", "/api/density", {"east": "x"}, {}, "cookie", None,
     400, "numbers are needed"),
    ("a format of no figure", "POST", "/api/export?format=gif", FIGURE, {}, "cookie", None, 400,
     "format: must be svg, pdf or png"),
    ("a page that is not there", "GET", "/api/nothing", None, {}, "cookie", None, 404,
     "no such page"),
    ("a file of the page that is not there", "GET", "/static/..%2f..%2fetc%2fpasswd", None, {},
     "cookie", None, 404, ""),
]


@pytest.mark.parametrize("case", REFUSALS, ids=[case[0] for case in REFUSALS])
def test_the_api_refuses_in_one_line_of_json(server, case):
    _, method, path, body, headers, token, length, status, words = case
    response, text = request(server, method, path, body, headers, token, length)
    assert response.status == status, text
    assert "\n" not in text.strip()
    assert words in json.loads(text)["error"]


def test_the_token_of_the_address_sets_the_cookie(server):
    response, text = request(server, "GET", "/", token="address")
    assert response.status == 200 and "<script type=\"module\"" in text
    cookie = response.getheader("Set-Cookie")
    assert cookie.startswith(f"orivex_token={server.token};")
    assert "HttpOnly" in cookie and "SameSite=Strict" in cookie
    assert "default-src 'self'" in response.getheader("Content-Security-Policy")
    assert response.getheader("Referrer-Policy") == "no-referrer"


def test_an_upload_is_held_and_drawn_by_its_name(server):
    response, text = request(server, "POST", "/api/upload?name=../../x/joints.csv",
                             (SAMPLES / "joints.csv").read_bytes())
    assert response.status == 200, text
    added = json.loads(text)
    assert added["name"] == "joints.csv"
    response, text = request(server, "POST", "/api/figure",
                             {"data": [{"source": added["id"], "by": "Set"}],
                              "layer": [{"kind": "points"}]})
    assert response.status == 200, text
    figure = json.loads(text)
    assert [s["name"] for s in figure["sets"]] == ["J1", "J3", "J2", "scatter"]
    assert figure["svg"].startswith("<?xml")
    assert {"cx", "cy", "r"} <= figure["net"].keys()


def test_a_title_of_quotes_and_backslashes_is_drawn_as_given(server):
    title = 'the "north" face \\ 2 [net] = x'
    response, text = request(server, "POST", "/api/figure", {**FIGURE, "net": {"title": title}})
    assert response.status == 200, text
    svg = json.loads(text)["svg"]
    assert "the &quot;north&quot; face \\ 2 [net] = x" in svg or 'the "north" face \\ 2 [net] = x' in svg


def test_an_upload_named_as_a_table_of_sets_is_not_taken_for_it(server):
    # FOLD.ORX's sets by hand go to FOLD-sets.csv, unless a file held has
    # that name: then the sets drawn are still those of FOLD.ORX.
    response, text = request(server, "POST", "/api/upload?name=FOLD-sets.csv",
                             b"trend,plunge\n10,10\n")
    assert response.status == 200, text
    window = {"source": 1, "set": "S1", "trend": 200, "plunge": 30, "angle": 20}
    response, text = request(server, "POST", "/api/figure",
                             {"data": [{"source": 1}], "layer": [{"kind": "points"}],
                              "windows": [window]})
    assert response.status == 200, text
    counts = {s["name"]: s["count"] for s in json.loads(text)["sets"]}
    assert sum(counts.values()) == 36 and counts["S1"] > 0


@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGTERM])
def test_a_signal_ends_the_server_cleanly(sig):
    served = start_server(SAMPLES / "FOLD.ORX")
    response, _ = request(served, "GET", "/api/sources")
    assert response.status == 200
    assert stop_server(served, sig) == 0
    assert served.process.stdout.read() == ""


@pytest.mark.parametrize("arguments, words", [
    (["--port", "0"], "--port: must be a whole number, 1 to 65535"),
    (["--port", "http"], "--port: must be a whole number, 1 to 65535"),
    (["no-such-file.orx"], "no-such-file.orx: there is no such file"),
])
def test_bad_arguments_are_refused_in_one_line(arguments, words):
    import subprocess
    from conftest import ORIVEX
    done = subprocess.run([ORIVEX, "serve", "--no-open", *arguments], capture_output=True,
                          text=True, timeout=10)
    assert done.returncode == 2
    assert done.stdout == ""
    assert done.stderr == f"orivex: {words}\n"
