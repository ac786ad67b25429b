#!/usr/bin/env python3
"""Runs the suite's test programs the way a machine far over its cores runs them.

Each test program runs in a process group of its own, and that whole group is stopped
(SIGSTOP) for --stop seconds after every --run seconds it ran (default 0.5 s run, 1.5 s
stopped: a quarter of the time, like a machine four times over its cores). A test that asserts
only what load cannot change passes this way; one that reads the wall clock fails.

The tests, their environment, working folder, time-outs and resource locks come from CTest
(`ctest --show-only=json-v1`); each time-out is stretched by the share of time a program runs.
The run is made inside the network-safe wrapper (scripts/netns-run.sh), re-entered if needed.

Usage: scripts/run-stalled.py [--build DIR] [-j N] [-R REGEX] [-E REGEX] [--run S] [--stop S]
                              [--repeat N] [--logs DIR]
Exit status 0 when every program passed in every round.
"""
import argparse
import json
import os
import random
import re
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", default=os.path.join(ROOT, "build"))
    p.add_argument("-j", type=int, default=os.cpu_count() or 2,
                   help="programs run side by side (default: the processors)")
    p.add_argument("-R", dest="include", help="only tests whose name matches")
    p.add_argument("-E", dest="exclude", help="leave out tests whose name matches")
    p.add_argument("--run", type=float, default=0.5, help="seconds a program runs between stops")
    p.add_argument("--stop", type=float, default=1.5, help="seconds the program stays stopped")
    p.add_argument("--repeat", type=int, default=1, help="rounds over the selected tests")
    p.add_argument("--logs", default=None,
                   help="folder for each program's output (default BUILD/Testing/stalled)")
    return p.parse_args()


def ctest_tests(build):
    out = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                         check=True, capture_output=True, text=True).stdout
    tests = []
    for t in json.loads(out)["tests"]:
        props = {p["name"]: p["value"] for p in t.get("properties", [])}
        env = {}
        for item in props.get("ENVIRONMENT", []):
            key, _, value = item.partition("=")
            env[key] = value
        locks = props.get("RESOURCE_LOCK", [])
        tests.append({
            "name": t["name"],
            "command": t["command"],
            "env": env,
            "cwd": props.get("WORKING_DIRECTORY", build),
            "timeout": float(props.get("TIMEOUT", 1500)),
            "locks": set(locks if isinstance(locks, list) else [locks]),
        })
    return tests


class Stalled:
    """One test program, stopped and continued as a group until it ends."""

    def __init__(self, test, args, log_path):
        self.test = test
        self.args = args
        self.log_path = log_path
        self.result = None
        self.elapsed = 0.0
        self.stops = 0

    def run(self):
        env = dict(os.environ)
        env.update(self.test["env"])
        # Qt Test's own per-function limit is wall time: stretch it like the test's time-out.
        factor = (self.args.run + self.args.stop) / self.args.run
        env.setdefault("QTEST_FUNCTION_TIMEOUT", str(int(300000 * factor)))
        deadline_s = self.test["timeout"] * factor
        start = time.monotonic()
        with open(self.log_path, "wb") as log:
            proc = subprocess.Popen(self.test["command"], cwd=self.test["cwd"], env=env,
                                    stdout=log, stderr=subprocess.STDOUT,
                                    start_new_session=True)
            # Programs started together would otherwise stop in step; a random phase spreads them.
            first = random.uniform(0, self.args.run)
            timed_out = False
            while True:
                try:
                    proc.wait(timeout=first)
                    break
                except subprocess.TimeoutExpired:
                    pass
                first = self.args.run
                if time.monotonic() - start > deadline_s:
                    timed_out = True
                    self._signal(proc, signal.SIGKILL)
                    proc.wait()
                    break
                self._signal(proc, signal.SIGSTOP)
                self.stops += 1
                time.sleep(self.args.stop)
                self._signal(proc, signal.SIGCONT)
        self.elapsed = time.monotonic() - start
        if timed_out:
            self.result = "timeout"
        else:
            self.result = "passed" if proc.returncode == 0 else "failed (exit %d)" % proc.returncode

    @staticmethod
    def _signal(proc, sig):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            pass


def failed_lines(path):
    try:
        with open(path, "rb") as f:
            lines = f.read().decode("utf-8", "replace").splitlines()
    except OSError:
        return []
    out = []
    for i, line in enumerate(lines):
        if re.match(r"^(FAIL!|XPASS|QFATAL)", line) or "runtime error:" in line \
                or "ERROR: AddressSanitizer" in line:
            out.extend(l[:300] for l in lines[i:i + 3])
    return out[:30]


def main():
    args = parse_args()
    if os.environ.get("MORVANE_TEST_NETNS") != "1":
        os.execv(os.path.join(HERE, "netns-run.sh"),
                 [os.path.join(HERE, "netns-run.sh"), sys.executable] + sys.argv)
    tests = ctest_tests(args.build)
    if args.include:
        tests = [t for t in tests if re.search(args.include, t["name"])]
    if args.exclude:
        tests = [t for t in tests if not re.search(args.exclude, t["name"])]
    if not tests:
        print("no test selected", file=sys.stderr)
        return 2
    logs = args.logs or os.path.join(args.build, "Testing", "stalled")
    os.makedirs(logs, exist_ok=True)
    print("%d programs, run %.2f s / stopped %.2f s, %d side by side, %d round(s); logs in %s"
          % (len(tests), args.run, args.stop, args.j, args.repeat, logs), flush=True)

    failures = []
    lock = threading.Lock()
    started = time.monotonic()
    for round_no in range(1, args.repeat + 1):
        queue = list(tests)
        # Longest first, as CTest orders them, when a cost record exists.
        costs = {}
        cost_file = os.path.join(args.build, "Testing", "Temporary", "CTestCostData.txt")
        if not os.path.exists(cost_file):
            cost_file = os.path.join(ROOT, "tests", "ctest-costs.txt")
        if os.path.exists(cost_file):
            for line in open(cost_file):
                parts = line.split()
                if len(parts) == 3:
                    costs[parts[0]] = float(parts[2])
        queue.sort(key=lambda t: -costs.get(t["name"], 0))
        running = {}
        held_locks = set()
        done = [0]

        def finish(runner, thread_name):
            with lock:
                done[0] += 1
                status = runner.result
                print("[%d] %3d/%d %-40s %-18s %6.1f s (%d stops)"
                      % (round_no, done[0], len(tests), runner.test["name"], status,
                         runner.elapsed, runner.stops), flush=True)
                if status != "passed":
                    failures.append((round_no, runner.test["name"], status, runner.log_path))
                    for line in failed_lines(runner.log_path):
                        print("      " + line, flush=True)
                held_locks.difference_update(runner.test["locks"])
                del running[thread_name]

        while queue or running:
            with lock:
                free = args.j - len(running)
                pick = None
                if free > 0:
                    for t in queue:
                        if not (t["locks"] & held_locks):
                            pick = t
                            break
                if pick:
                    queue.remove(pick)
                    held_locks.update(pick["locks"])
                    log_path = os.path.join(logs, "%s.%d.log" % (pick["name"], round_no))
                    runner = Stalled(pick, args, log_path)
                    name = "%s.%d" % (pick["name"], round_no)

                    def body(r=runner, n=name):
                        try:
                            r.run()
                        except Exception as e:  # a program that cannot start counts as failed
                            r.result = "error: %s" % e
                        finish(r, n)
                    th = threading.Thread(target=body, name=name, daemon=True)
                    running[name] = th
                    th.start()
                    continue
            time.sleep(0.05)

    total = time.monotonic() - started
    print("ran %d program(s) x %d round(s) in %.0f s; %d failure(s)"
          % (len(tests), args.repeat, total, len(failures)))
    for round_no, name, status, path in failures:
        print("  round %d: %s %s (%s)" % (round_no, name, status, path))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
