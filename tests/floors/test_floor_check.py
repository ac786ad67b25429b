#!/usr/bin/python3
"""The floor check on a planted fixture: it must fail, naming the upward include (also one that
reaches a stand-in of app/pending/), the upward link and the link cycle, and nothing else; and a
document without the floor table is an input error, not a pass.

Usage: test_floor_check.py CHECKER FIXTURE_DIR
"""

import os
import subprocess
import sys
import tempfile


def run(checker, root, graph, *extra):
    result = subprocess.run([sys.executable, checker, "--root", root, "--graph", graph, *extra],
                            capture_output=True, text=True, timeout=60)
    return result.returncode, result.stdout + result.stderr


def main():
    checker, fixture = sys.argv[1], os.path.abspath(sys.argv[2])
    failures = []
    with open(os.path.join(fixture, "link-graph.txt"), encoding="utf-8") as f:
        graph_text = f.read().replace("@ROOT@", fixture)
    with tempfile.TemporaryDirectory() as tmp:
        graph = os.path.join(tmp, "link-graph.txt")
        with open(graph, "w", encoding="utf-8") as f:
            f.write(graph_text)

        code, out = run(checker, fixture, graph)
        print(out)
        expected = [
            'app/low/Low.h:3: upward include of "high/High.h" (app/high/High.h, floor 1) from floor 0',
            'app/low/UsesStub.cpp:3: upward include of "high/Stub.h" (app/pending/high/Stub.h, floor 1) from floor 0',
            "upward link: FixLow (floor 0) links FixHigh (floor 1)",
            "link cycle: FixHigh -> FixLow -> FixHigh",
            "4 problem(s)",
        ]
        if code != 1:
            failures.append(f"exit code {code}, expected 1")
        for line in expected:
            if line not in out:
                failures.append(f"missing: {line}")

        code, out = run(checker, fixture, graph, "--doc", "app/low/Other2.h")
        if code != 2 or "expected one floor table" not in out:
            failures.append(f"a document without the table: exit code {code}, output {out!r}")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
