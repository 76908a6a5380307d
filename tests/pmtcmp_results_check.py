#!/usr/bin/python3
"""pmtcmp's results for CI read back as scripts read them: --json parsed with a
JSON parser and checked field by field for a pair of each result, and --junit
read with a JUnit reader (Debian: python3-junitparser), with the counts and the
names that fail. Usage: pmtcmp_results_check.py BUILD_DIR (status 77: no
junitparser)."""
import json
import os
import subprocess
import sys
import tempfile

try:
    import junitparser
except ImportError:
    print("pmtcmp_results_check: no junitparser (Debian: python3-junitparser)")
    sys.exit(77)

build = os.path.abspath(sys.argv[1])
companions = os.path.join(build, "companions")


def run(*args, cwd):
    return subprocess.run([os.path.join(companions, args[0]), *args[1:]], cwd=cwd,
                          capture_output=True, check=False)


def check(condition, what):
    if not condition:
        print("pmtcmp_results_check: " + what, file=sys.stderr)
        sys.exit(1)


with tempfile.TemporaryDirectory() as work:
    run("pmtsample", "--size", "64x20", "pic.DJP", cwd=work)
    os.mkdir(os.path.join(work, "e"))
    os.mkdir(os.path.join(work, "a"))
    for folder in ("e", "a"):
        made = run("pmtcrops", "--left", "0-1", "--right", "0-1", "--directory", folder,
                   "pic.DJP", cwd=work)
        check(made.returncode == 0, made.stderr.decode())
    # tst_1_0 differs in its last column, tst_0_1 is missing, tst_1_1 unreadable.
    path = os.path.join(work, "a", "tst_1_0.pmt")
    data = bytearray(open(path, "rb").read())
    width, height = data[4] | data[5] << 8, data[6] | data[7] << 8
    for row in range(height):
        data[832 + row * width + width - 1] = 0
    open(path, "wb").write(data)
    os.remove(os.path.join(work, "a", "tst_0_1.pmt"))
    open(os.path.join(work, "a", "tst_1_1.pmt"), "wb").write(b"Pm\x08\x00short")

    done = run("pmtcmp", "--json", "--junit", "results.xml", "e", "a", cwd=work)
    check(done.returncode == 2, "status %d, not 2 (one unreadable)" % done.returncode)
    lines = [json.loads(line) for line in done.stdout.decode().splitlines()]
    check(len(lines) == 4 + 1 + 1, "not one object per file, one for the set, one for the run")
    by_name = {line["expected"]: line for line in lines[:4]}

    same = by_name["e/tst_0_0.pmt"]
    check(same == {"expected": "e/tst_0_0.pmt", "actual": "a/tst_0_0.pmt", "m": 0, "k": 0,
                   "result": "same"}, "same: %r" % same)
    differs = by_name["e/tst_1_0.pmt"]
    check(differs["result"] == "differs" and differs["what"] == "pixels", "differs: %r" % differs)
    check(differs["m"] == 1 and differs["k"] == 0, "m and k: %r" % differs)
    check(differs["first"]["x"] == 63 and differs["first"]["y"] == 5 and
          differs["first"]["actual"] == 0, "first: %r" % differs["first"])
    check(differs["columns"] == [63, 63] and differs["rows"][0] == 5, "box: %r" % differs)
    check(differs["cause"] == {"kind": "tail", "columns": 1, "value": 0},
          "cause: %r" % differs["cause"])
    check(differs["pixels"] >= 8, "pixels: %r" % differs["pixels"])
    missing = by_name["e/tst_0_1.pmt"]
    check(missing["result"] == "missing" and missing["actual"] is None, "missing: %r" % missing)
    unreadable = by_name["e/tst_1_1.pmt"]
    check(unreadable["result"] == "unreadable" and "PMT" in unreadable["reason"],
          "unreadable: %r" % unreadable)
    counts = {"expected": 4, "compared": 2, "same": 1, "differ": 1, "missing": 1,
              "unreadable": 1}
    # Among the pairs compared, only x = 1 differs.
    rule = {"field": "x", "modulus": 2, "op": "==", "value": 1}
    check(lines[4] == dict(set="tst", extension=".pmt", rule=rule, causes={"tail": 1}, **counts),
          "set: %r" % lines[4])
    check(lines[5] == dict(left_out=0, **counts), "run: %r" % lines[5])

    xml = junitparser.JUnitXml.fromfile(os.path.join(work, "results.xml"))
    suites = list(xml)
    check([s.name for s in suites] == ["tst_m_k.pmt"], "suites: %r" % [s.name for s in suites])
    suite = suites[0]
    check((suite.tests, suite.failures, suite.errors) == (4, 1, 2),
          "counts %r" % ((suite.tests, suite.failures, suite.errors),))
    check({p.name: p.value for p in suite.properties()} ==
          {"rule": "x % 2 == 1", "causes": "tail 1"}, "properties")
    outcome = {case.name: [type(r).__name__ for r in case.result] for case in suite}
    check(outcome == {"tst_0_0": [], "tst_1_0": ["Failure"], "tst_0_1": ["Error"],
                      "tst_1_1": ["Error"]}, "cases: %r" % outcome)
    check([case.name for case in suite] == ["tst_0_0", "tst_1_0", "tst_0_1", "tst_1_1"],
          "not in the set's order, k outer, m inner")
    failure = [case for case in suite if case.name == "tst_1_0"][0].result[0]
    check("cause: tail" in failure.text, "the failure carries the cause: %r" % failure.text)
    quiet_junit = run("pmtcmp", "-s", "--junit", "quiet.xml", "e", "a", cwd=work)
    check(quiet_junit.stdout == b"" and
          open(os.path.join(work, "quiet.xml")).read() ==
          open(os.path.join(work, "results.xml")).read(), "-s --junit is not --junit's XML")

    # One pair: its object and the run's.
    pair = run("pmtcmp", "--json", "e/tst_1_0.pmt", "a/tst_1_0.pmt", cwd=work)
    objects = [json.loads(line) for line in pair.stdout.decode().splitlines()]
    check(pair.returncode == 1 and len(objects) == 2 and objects[0]["result"] == "differs" and
          objects[1]["differ"] == 1, "one pair: %r" % objects)
    quiet = run("pmtcmp", "-s", "--json", "e", "a", cwd=work)
    check(quiet.stdout == b"", "-s prints nothing, even with --json")
print("pmtcmp_results_check: JSON and JUnit read back as written")
