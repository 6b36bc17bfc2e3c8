#!/usr/bin/env python3
"""Ends a run with SIGTERM in the middle of its scan or of its delete batch
and checks that it says so: either it had done all its work (exit 0, every
match handled) or it ends with a status that is not 0 and one stderr line
with the counts (deleted, left, not tried) -- and nothing is lost.

    stop_run.py --build-dir B --shim libpurlox_faultshim.so

The shim makes one call wait (PURLOX_FAULT_STALL_MS) and marks when the wait
begins; the signal is sent then. The window's first read is of its settings,
early in its start-up, and the splash's two seconds follow: a signal sent
just after that read comes before the run has begun, and the run must not
end as if it had done all. (A signal during the read itself ends the wait
for the settings and the program, with status 2.)
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fault_run  # noqa: E402

# The window's read of its settings; the signal follows it by this long.
START_UP = ("read", 1)
AFTER_START_UP_READ_S = 0.4
# (mode, call, position): where the run is when the signal comes.
CASES = [
    ("gui.trash",) + START_UP,     # start-up, before the scan
    ("gui.purge",) + START_UP,
    ("gui.trash", "getdents", 2),  # the scan
    ("gui.purge", "getdents", 2),
    ("gui.trash", "rename", 2),    # the batch
    ("cli.list", "getdents", 2),
    ("cli.trash", "getdents", 2),
    ("cli.trash", "rename", 2),
    ("cli.purge", "unlink", 2),
]
# The window: "... ended before all was done (...): 3 deleted, 0 left, 6 not
# tried"; purlox98-cli: "9 files ... (interrupted); 3 moved to the trash, 6
# not tried" (files the stopped scan never reached are in no count).
COUNTS = re.compile(r"\d+ (deleted|moved to the trash)")


def run_case(build_dir, mode, call, at):
    box = fault_run.Box(mode)
    try:
        count_file = os.path.join(box.root, "count")
        env = box.env(call, at, 0, count_file)
        at_start = (call, at) == START_UP
        env["PURLOX_FAULT_STALL_MS"] = "100" if at_start else "1500"
        with open(box.out, "wb") as out:
            p = subprocess.Popen(fault_run.command(build_dir, mode, box), env=env, cwd=box.root,
                                 stdout=out, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
            deadline = time.monotonic() + 60
            while not os.path.exists(count_file + ".stalled") and p.poll() is None and \
                    time.monotonic() < deadline:
                time.sleep(0.01)
            if at_start:
                time.sleep(AFTER_START_UP_READ_S)
            signalled = p.poll() is None
            if signalled:
                p.send_signal(signal.SIGTERM)
            try:
                _, err = p.communicate(timeout=60)
            except subprocess.TimeoutExpired:
                p.kill()
                _, err = p.communicate()
                return "no end after SIGTERM"
        done = subprocess.CompletedProcess(p.args, p.returncode, b"", err)
        verdict, notes = fault_run.judge(box, mode, done, "EIO")
        text = err.decode(errors="replace")
        if verdict in ("lost", "crashed"):
            return "%s: %s" % (verdict, notes[:3])
        if not signalled:
            return "the stall was never reached"
        if verdict == "whole":
            # The signal is seen at the loop's first turn, before the start
            # timer can begin the run.
            return "a SIGTERM at start-up let the run go on" if at_start else None
        if p.returncode == 0:
            return "exit 0 with the work not done: %s" % text[-300:]
        if mode != "cli.list" and not COUNTS.search(text):
            return "exit %d without the counts: %s" % (p.returncode, text[-300:])
        return None
    finally:
        box.cleanup()


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", required=True)
    ap.add_argument("--shim", required=True)
    args = ap.parse_args(argv[1:])
    fault_run.SHIM = os.path.abspath(args.shim)
    failures = 0
    for mode, call, at in CASES:
        problem = run_case(os.path.abspath(args.build_dir), mode, call, at)
        where = "at start-up" if (call, at) == START_UP else "while %s call %d waits" % (call, at)
        print("%s, SIGTERM %s: %s" % (mode, where, problem or "ok"))
        failures += problem is not None
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
