#!/usr/bin/python3
"""pmtcmp's --html report opened in headless Chromium, driven through
ChromeDriver's WebDriver protocol (Debian: chromium, chromium-driver), and
checked as a person sees it: the page loads with no console error, every
picture loads, each set's table has one cell per crop in its result's colour,
and each link of a cell that is not the same leads to that crop's section.
Two reports: the README's worked example (the tail fault on plorvane's crops)
and a 64 x 64 set from pmtcrops with a fault for widths not a multiple of 4.
A screenshot of each is kept in OUT_DIR.
Usage: report_in_browser.py BUILD_DIR OUT_DIR (status 77: no Chromium, except
under CI=true, where it is a failure)."""
import base64
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

build = os.path.abspath(sys.argv[1])
shots = os.path.abspath(sys.argv[2])
chromium = os.environ.get("PLORVANE_CHROMIUM") or shutil.which("chromium")
driver = os.environ.get("PLORVANE_CHROMEDRIVER") or shutil.which("chromedriver")
if not chromium or not driver:
    print("report_in_browser: no chromium or chromedriver (Debian: chromium, chromium-driver)")
    sys.exit(1 if os.environ.get("CI") == "true" else 77)  # CI installs them: never skip there

# The colour of each result's cell, as the page's style gives it.
CELL_COLOURS = {"same": "rgb(200, 236, 200)", "differs": "rgb(244, 160, 160)",
                "missing": "rgb(242, 220, 140)"}


def fail(what):
    print("report_in_browser: " + what, file=sys.stderr)
    sys.exit(1)


def run(program, *args, cwd):
    path = os.path.join(build, program) if program == "plorvane" else \
        os.path.join(build, "companions", program)
    return subprocess.run([path, *args], cwd=cwd, capture_output=True, check=False)


def read_pmt(path):
    data = bytearray(open(path, "rb").read())
    return data, data[4] | data[5] << 8, data[6] | data[7] << 8


def zero_last_column(src, dst):
    data, width, height = read_pmt(src)
    for row in range(height):
        data[832 + row * width + width - 1] = 0
    open(dst, "wb").write(data)


def readme_example(work):
    """plorvane's crops, and a converter that loses the last pixel of an odd row."""
    run("pmtsample", "sample.DJP", cwd=work)
    run("plorvane", "sample", cwd=work)
    os.mkdir(os.path.join(work, "mine"))
    names = sorted(n for n in os.listdir(work) if n.startswith("tst_") and n.endswith(".pmt"))
    for name in names:
        data, width, _ = read_pmt(os.path.join(work, name))
        if width % 2:
            zero_last_column(os.path.join(work, name), os.path.join(work, "mine", name))
        else:
            open(os.path.join(work, "mine", name), "wb").write(data)
    return ".", "mine", 64


def wide_set(work):
    """A 64 x 64 set of a picture of 256 x 64, a tail fault where width % 4 != 0,
    and one crop missing."""
    run("pmtsample", "--size", "256x64", "wide.DJP", cwd=work)
    for folder in ("e", "a"):
        os.mkdir(os.path.join(work, folder))
        made = run("pmtcrops", "--left", "0-63", "--right", "0-63", "--directory", folder,
                   "wide.DJP", cwd=work)
        if made.returncode != 0:
            fail(made.stderr.decode())
    for name in os.listdir(os.path.join(work, "a")):
        path = os.path.join(work, "a", name)
        if read_pmt(path)[1] % 4:
            zero_last_column(path, path)
    os.remove(os.path.join(work, "a", "tst_5_9.pmt"))
    return "e", "a", 64 * 64


class Browser:
    """One ChromeDriver with one headless Chromium session."""

    def __init__(self, profile):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        self.driver = subprocess.Popen([driver, "--port=%d" % self.port],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--user-data-dir=" + profile, "--window-size=1280,1600"]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium will not start as root otherwise
        for _ in range(100):
            try:
                self.session = self.call("POST", "/session", {"capabilities": {"alwaysMatch": {
                    "goog:chromeOptions": {"binary": chromium, "args": args},
                    "goog:loggingPrefs": {"browser": "ALL"}}}})["sessionId"]
                break
            except OSError:
                time.sleep(0.1)
        else:
            fail("ChromeDriver did not answer")

    def call(self, method, path, body=None):
        request = urllib.request.Request(
            "http://127.0.0.1:%d%s" % (self.port, path), method=method,
            data=None if body is None else json.dumps(body).encode(),
            headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=60) as answer:
            return json.loads(answer.read())["value"]

    def on(self, method, path, body=None):
        return self.call(method, "/session/" + self.session + path, body)

    def script(self, code):
        return self.on("POST", "/execute/sync", {"script": code, "args": []})

    def close(self):
        try:
            self.on("DELETE", "")
        finally:
            self.driver.terminate()
            self.driver.wait(timeout=30)


# What the page shows, read in the page as a person's browser lays it out.
PAGE_FACTS = """
const cells = [...document.querySelectorAll('table.crops td')].map(td => {
  const a = td.querySelector('a');
  const target = a ? document.getElementById(a.getAttribute('href').slice(1)) : null;
  return {cls: td.className, colour: getComputedStyle(td).backgroundColor,
          name: td.title, link: a ? a.getAttribute('href') : null,
          target: target ? target.querySelector('h3').textContent : null,
          shown: td.getBoundingClientRect().width > 0};
});
const images = [...document.images].map(i => ({src: i.getAttribute('src'),
  complete: i.complete, width: i.naturalWidth, height: i.naturalHeight}));
return {ready: document.readyState, title: document.title, cells: cells, images: images,
        sections: document.querySelectorAll('section.record').length,
        height: document.documentElement.scrollHeight};
"""


def check_report(browser, page, crops, shot):
    browser.on("POST", "/url", {"url": "file://" + page})
    for _ in range(100):
        facts = browser.script(PAGE_FACTS)
        if facts["ready"] == "complete" and all(i["complete"] for i in facts["images"]):
            break
        time.sleep(0.1)
    errors = [e for e in browser.on("POST", "/se/log", {"type": "browser"})
              if e["level"] in ("SEVERE", "ERROR")]
    if errors:
        fail("%s: console errors: %s" % (page, errors))
    if not facts["images"] or any(i["width"] == 0 or i["height"] == 0 for i in facts["images"]):
        fail("%s: a picture did not load: %s" % (page, facts["images"]))
    cells = facts["cells"]
    if len(cells) != crops:
        fail("%s: %d cells for %d crops" % (page, len(cells), crops))
    for cell in cells:
        if CELL_COLOURS.get(cell["cls"]) != cell["colour"]:
            fail("%s: %s: cell %s coloured %s" % (page, cell["name"], cell["cls"], cell["colour"]))
        if cell["cls"] == "same":
            continue
        if not cell["link"] or cell["target"] != cell["name"]:
            fail("%s: %s: its link %s leads to %s" % (page, cell["name"], cell["link"],
                                                      cell["target"]))
    failing = sum(cell["cls"] != "same" for cell in cells)
    if facts["sections"] != failing:
        fail("%s: %d sections for %d crops not the same" % (page, facts["sections"], failing))
    # The whole page, up to a height a viewer can take.
    browser.on("POST", "/window/rect", {"width": 1280, "height": min(facts["height"], 4000)})
    png = base64.b64decode(browser.on("GET", "/screenshot"))
    open(shot, "wb").write(png)
    return failing


os.makedirs(shots, exist_ok=True)
with tempfile.TemporaryDirectory() as work:
    browser = Browser(os.path.join(work, "profile"))
    try:
        for name, make in (("readme", readme_example), ("wide", wide_set)):
            folder = os.path.join(work, name)
            os.mkdir(folder)
            expected, actual, crops = make(folder)
            done = run("pmtcmp", "-s", "--html", "report", expected, actual, cwd=folder)
            if done.returncode != 1:
                fail("%s: pmtcmp status %d: %s" % (name, done.returncode, done.stderr.decode()))
            failing = check_report(browser, os.path.join(folder, "report", "index.html"), crops,
                                   os.path.join(shots, "report-%s.png" % name))
            print("report_in_browser: %s: %d cells, %d not the same, screenshot %s"
                  % (name, crops, failing, os.path.join(shots, "report-%s.png" % name)))
    finally:
        browser.close()
