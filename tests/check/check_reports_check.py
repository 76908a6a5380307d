#!/usr/bin/python3
"""libplorvane's reports read back as CI reads them: a run with findings and
a run of trouble (a routine that stopped it), each written by
plv_check_write as text, JSON Lines and JUnit XML, parsed with a JSON parser
and a JUnit reader (Debian: python3-junitparser). Usage:
check_reports_check.py EVERY_FUNCTION (status 77: no junitparser)."""
import csv
import io
import json
import os
import subprocess
import sys
import tempfile

try:
    import junitparser
except ImportError:
    print("check_reports_check: no junitparser (Debian: python3-junitparser)")
    sys.exit(77)


def check(condition, what):
    if not condition:
        print("check_reports_check: " + what, file=sys.stderr)
        sys.exit(1)


with tempfile.TemporaryDirectory() as work:
    done = subprocess.run([sys.argv[1], work], capture_output=True, check=False)
    check(done.returncode == 0, "every_function: " + done.stderr.decode())

    def read(name):
        with open(os.path.join(work, name), encoding="utf-8") as f:
            return f.read()

    # Findings: one record a crop, one for the set, one for the run. The
    # write past the last row is a fault at the end layout's page end and an
    # overrun in the aligned layout's slack: both listed, the worst first.
    lines = [json.loads(line) for line in read("findings.json").splitlines()]
    check(len(lines) == 64 + 1 + 1, "not one object per crop, one for the set, one for the run")
    first = lines[0]
    check(first["result"] == "fault" and first["findings"] == ["fault", "overrun"],
          "the first crop's findings: %r" % first)
    check(first["fault"] == {"kind": "guard", "layout": "end", "access": "write",
                             "buffer": "target", "offset": 1, "row": 392, "row_offset": 1},
          "the fault's figures: %r" % first["fault"])
    check(first["overrun"] == {"layout": "aligned", "rows": [393, 393], "bytes": 1},
          "the overrun's figures: %r" % first["overrun"])
    check(lines[64]["rule"] == "all" and lines[-1]["fault"] == 64,
          "the set's rule and the run's fault count: %r %r" % (lines[64], lines[-1]))
    suites = list(junitparser.JUnitXml.fromfile(os.path.join(work, "findings.xml")))
    check(len(suites) == 1 and suites[0].name == "tst_m_k" and suites[0].tests == 64
          and suites[0].failures == 64, "the findings' testsuite")
    check(read("findings.txt").endswith("rule: all 64 fault\nchecked: 64 crops (m 0-7, k 0-7, rows 5-397), "
                                        "8 bits a pixel to 8, in the aligned and end layouts, the target "
                                        "at its source's alignment; each call held to the calling "
                                        "convention\n64 expected: 0 same, 0 differ, 0 missing, 64 fault\n"),
          "the findings' count line")

    # Trouble: the reason in each format.
    reason = "stopped by the routine"
    check(read("trouble.txt") == "trouble: " + reason + "\n", "the trouble's text")
    trouble = [json.loads(line) for line in read("trouble.json").splitlines()]
    check(trouble == [{"set": "tst", "result": "trouble", "reason": reason}],
          "the trouble's JSON: %r" % trouble)
    suites = list(junitparser.JUnitXml.fromfile(os.path.join(work, "trouble.xml")))
    check(len(suites) == 1 and suites[0].errors == 1, "the trouble's testsuite")
    cases = list(suites[0])
    check(len(cases) == 1 and cases[0].result and cases[0].result[0].text == reason,
          "the trouble's testcase error")

    # A timing: one object, every timing in it and one CSV row each.
    speed = json.loads(read("speed.json"))
    check(len(speed["timings"]) == 128 and len(speed["variants"]) == 1
          and speed["variants"][0]["name"] == "tst" and speed["samples"] == 3,
          "the timing's JSON: %r" % {k: speed[k] for k in ("samples", "variants")})
    check(all(t["ns_per_pixel"] > 0 and t["layout"] in ("aligned", "end") for t in speed["timings"]),
          "a timing's figures")
    rows = list(csv.DictReader(io.StringIO(read("speed.csv"))))
    check(len(rows) == 128 and rows[0]["crop"] == "tst_0_0" and float(rows[0]["ns_per_pixel"]) > 0,
          "the timing's CSV")
    check([r["crop"] for r in rows] == [t["crop"] for t in speed["timings"]],
          "the CSV's rows are the JSON's timings")
    check(read("speed.html").startswith("<!DOCTYPE html>") and "tst_7_7" in read("speed.html"),
          "the timing's page")
    check("slowest: " in read("speed.txt"), "the timing's text")
print("check_reports_check: findings, trouble and a timing read back from text, JSON, CSV and JUnit")
