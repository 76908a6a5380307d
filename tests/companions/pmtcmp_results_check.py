#!/usr/bin/python3
"""pmtcmp's results for CI read back as scripts read them: --json parsed with a
JSON parser and checked field by field for a pair of each result, and --junit
read with a JUnit reader (Debian: python3-junitparser), with the counts and the
names that fail. Usage: pmtcmp_results_check.py BUILD_DIR (status 77: no
junitparser)."""
import html.parser
import json
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree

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

    report = junitparser.JUnitXml.fromfile(os.path.join(work, "results.xml"))
    suites = list(report)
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

# One folder holding a PMT set, a PNG set of another prefix, a view beside a
# PMT, a PNG of the PMT set's prefix, a stray PNG and a --diff picture: the
# text, the JSON and the JUnit agree on every set, count and rule.
with tempfile.TemporaryDirectory() as work:
    run("pmtsample", "--size", "64x20", "pic.DJP", cwd=work)
    for folder in ("e", "a"):
        os.mkdir(os.path.join(work, folder))
        for extra in ([], ["--png", "--prefix", "b"]):
            made = run("pmtcrops", "--left", "0-1", "--right", "0-1", "--directory", folder,
                       *extra, "pic.DJP", cwd=work)
            check(made.returncode == 0, made.stderr.decode())
    steps = [["pmt2png", "e/tst_0_0.pmt", "e/tst_0_0.png"],  # a view
             ["pmtcrops", "--left", "2-2", "--right", "0-0", "--png", "--directory", "e",
              "pic.DJP"],  # tst_2_0.png: a PNG of the PMT set's prefix
             ["pmt2png", "pic.DJP", "e/sample.png"]]
    for step in steps:
        check(run(*step, cwd=work).returncode == 0, "could not run %r" % step)
    for name in ("tst_1_0.pmt", "tst_1_1.pmt"):
        path = os.path.join(work, "a", name)
        data = bytearray(open(path, "rb").read())
        width, height = data[4] | data[5] << 8, data[6] | data[7] << 8
        for row in range(height):
            data[832 + row * width + width - 1] = 0
        open(path, "wb").write(data)
    # pmtcmp's own picture, named like a crop of a third set.
    drawn = run("pmtcmp", "--diff", "e/c_0_0.png", "e/tst_1_0.pmt", "a/tst_1_0.pmt", cwd=work)
    check(drawn.returncode == 1, drawn.stderr.decode())

    text = run("pmtcmp", "e", "a", cwd=work)
    as_json = run("pmtcmp", "--json", "--junit", "loud.xml", "e", "a", cwd=work)
    quiet = run("pmtcmp", "-s", "--junit", "quiet.xml", "e", "a", cwd=work)
    for done in (text, as_json, quiet):
        check(done.returncode == 1, "status %d: %r" % (done.returncode, done.stderr))
    check(text.stderr == b"pmtcmp: e: note: left out 4 PNG files that are no expected pictures, "
          b"such as c_0_0.png\n", "stderr: %r" % text.stderr)
    lines = text.stdout.decode().splitlines()
    objects = [json.loads(line) for line in as_json.stdout.decode().splitlines()]
    records, sets, total = objects[:-3], objects[-3:-1], objects[-1]
    check([r["expected"] for r in records] ==
          ["e/b_0_0.png", "e/b_1_0.png", "e/b_0_1.png", "e/b_1_1.png",
           "e/tst_0_0.pmt", "e/tst_1_0.pmt", "e/tst_0_1.pmt", "e/tst_1_1.pmt"],
          "records: %r" % [r["expected"] for r in records])
    check([(s["set"], s["extension"]) for s in sets] == [("b", ".png"), ("tst", ".pmt")],
          "sets: %r" % sets)
    check(total == {"expected": 8, "compared": 8, "same": 6, "differ": 2, "missing": 0,
                    "unreadable": 0, "left_out": 4}, "run: %r" % total)
    check(lines[-1] == "8 expected: 6 same, 2 differ, 0 missing", "count line: %r" % lines[-1])
    headings = [line.split(":")[0] for line in lines if "left offset m across" in line]
    report = junitparser.JUnitXml.fromfile(os.path.join(work, "loud.xml"))
    suites = list(report)
    check(headings == [s.name for s in suites] == ["b_m_k.png", "tst_m_k.pmt"],
          "headings %r, suites %r" % (headings, [s.name for s in suites]))
    rules = [line[len("rule: "):] for line in lines if line.startswith("rule: ")]
    check(rules == ["x % 2 == 1"], "rules: %r" % rules)
    check(sets[0].get("rule") is None and "rule" in sets[1], "rule objects: %r" % sets)
    check([{p.name: p.value for p in s.properties()} for s in suites] ==
          [{}, {"rule": "x % 2 == 1", "causes": "tail 2"}], "properties")
    for s, o in zip(suites, sets):
        check((s.tests, s.failures, s.errors) ==
              (o["expected"], o["differ"], o["missing"] + o["unreadable"]), "suite %s" % s.name)
    check(report.tests == total["expected"], "testsuites count")
    check(open(os.path.join(work, "quiet.xml")).read() ==
          open(os.path.join(work, "loud.xml")).read(), "-s changes the JUnit XML")

# Names that are not UTF-8, or that XML cannot carry: the JSON and the XML are
# still read by strict readers, and each name still tells its file.
HOSTILE = [b"\xff", b"lone\x80", b"overlong\xc0\xaf", b"surrogate\xed\xa0\x80", b"cut\xe2\x82",
           "nonchar\ufffe".encode(), "nonchar\uffff".encode(), b"control\x01", "caf\u00e9".encode()]


def strict_json(raw):
    objects = [json.loads(line) for line in raw.decode("utf-8", errors="strict").splitlines()]
    for o in objects:
        for value in o.values():
            if isinstance(value, str):
                value.encode("utf-8", errors="strict")
    return objects


with tempfile.TemporaryDirectory() as work:
    run("pmtsample", "--size", "64x20", "pic.DJP", cwd=work)
    for folder in ("e", "a"):
        os.mkdir(os.path.join(work, folder))
    crop = os.path.join(work, "crop.pmt")
    made = run("pmtcrops", "--left", "1", "--right", "2", "--manifest", "-", "pic.DJP", cwd=work)
    check(made.returncode == 0, made.stderr.decode())
    data = open(os.path.join(work, "tst_1_2.pmt"), "rb").read()
    spoiled = bytearray(data)
    spoiled[-1] ^= 1
    for name in HOSTILE:
        open(os.path.join(work.encode(), b"e", name + b".pmt"), "wb").write(data)
        open(os.path.join(work.encode(), b"a", name + b".pmt"), "wb").write(spoiled)
    runs = [[b"e", b"a"]] + [[b"e/" + name + b".pmt", b"a/" + name + b".pmt"] for name in HOSTILE]
    for names in runs:
        folders = names == [b"e", b"a"]
        html_args = [b"--html", b"rep"] if folders else []
        done = subprocess.run([os.path.join(companions, "pmtcmp"), "--json", "--junit", "r.xml",
                               *html_args, *names], cwd=work, capture_output=True, check=False)
        check(done.returncode == 1, "%r: status %d: %r" % (names, done.returncode, done.stderr))
        try:
            objects = strict_json(done.stdout)
        except ValueError as error:
            check(False, "%r: JSON a strict reader refuses: %s" % (names, error))
        records = [o for o in objects if "result" in o]
        found = {}
        for r in records:
            for side in ("expected", "actual"):
                exact = bytes.fromhex(r[side + "_bytes"]) if side + "_bytes" in r else r[side].encode()
                check(os.path.exists(os.path.join(work.encode(), exact)),
                      "%r: %s names no file: %r" % (names, side, r))
                found[exact] = r
        check(len(found) == 2 * len(records), "%r: names not all told apart" % names)
        try:
            tree = xml.etree.ElementTree.parse(os.path.join(work, "r.xml"))
            junitparser.JUnitXml.fromfile(os.path.join(work, "r.xml"))
        except Exception as error:  # any reader's refusal
            check(False, "%r: XML a reader refuses: %s" % (names, error))
        cases = list(tree.getroot().iter("testcase"))
        check(len(cases) == len(records), "%r: not one testcase a file" % names)
        # A name the XML cannot carry as it is comes with its exact bytes: each
        # names a file, and no two are alike.
        exact = [bytes.fromhex(c.get("file_bytes")) for c in cases if c.get("file_bytes")]
        check(len(set(exact)) == len(exact), "%r: file_bytes alike" % names)
        for name in exact:
            check(os.path.exists(os.path.join(work.encode(), name)),
                  "%r: file_bytes names no file: %r" % (names, name))
        if folders:
            page = open(os.path.join(work, "rep", "index.html"), "rb").read()
            try:
                text = page.decode("utf-8")  # strictly
                parser = html.parser.HTMLParser()
                parser.feed(text)
                parser.close()
            except Exception as error:
                check(False, "the page a reader refuses: %s" % error)
            for c in text:
                check(not (0x7F <= ord(c) <= 0x9F or ord(c) in (0xFFFE, 0xFFFF) or
                           (ord(c) < 0x20 and c not in "\n\t")),
                      "the page holds U+%04X" % ord(c))
            for name in exact:
                check("(bytes " + name.hex() + ")" in text, "the page lacks the bytes of %r" % name)
print("pmtcmp_results_check: JSON and JUnit read back as written, one result in every output, "
      "for any name")
