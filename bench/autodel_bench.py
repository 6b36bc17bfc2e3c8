#!/usr/bin/env python3
"""The whole unattended run against GNU find, on one generated tree.

Times `purlox98 '\\' -autodel` (plain delete) from process start to exit on a
fresh copy of a gentree.py tree, takes off the program's fixed waits (the
2000 ms splash and the 100 ms start timer), and compares the rest with GNU
find listing the same tree with the sixteen default patterns. It then checks
that exactly the files a scan must list are gone and nothing else is.

  bench/autodel_bench.py --build build [--tree /tmp/purlox-autodel-tree] [--runs 3]

The program runs with hidden, system and empty files included and read-only
files left out (a plain delete refuses those, and would stop the run with its
warning box), so the expected list is gentree's with attribute mask 1.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from compare import find_command  # noqa: E402

FIXED_WAITS_S = 2.0 + 0.1
TARGET_RATIO = 0.25
HIVE = ("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Norvale\\Purlox 98]\r\n"
        "\"UseRecycleBin\"=\"0\"\r\n\"IgnoreHiddenFiles\"=\"0\"\r\n"
        "\"IgnoreSystemFiles\"=\"0\"\r\n\"IgnoreZeroLengthFiles\"=\"0\"\r\n"
        "\"IgnoreReadOnlyFiles\"=\"1\"\r\n")


def entries(root):
    """Every entry below root (relative bytes paths), links not followed."""
    out = set()
    broot = os.fsencode(root)
    for folder, dirs, files in os.walk(broot):
        for name in dirs + files:
            out.add(os.path.relpath(os.path.join(folder, name), broot))
    return out


def expected_list(tree, work):
    path = os.path.join(work, "expected")
    subprocess.run([sys.executable, os.path.join(HERE, "gentree.py"), "--out", tree,
                    "--no-build", "--attr-mask", "1", "--expected", path], check=True,
                   stderr=subprocess.DEVNULL)
    with open(path, "rb") as f:
        data = f.read()
    return set(data.split(b"\0")) if data else set()


def run_program(build, tree, work):
    """One unattended run on a hard-linked copy of tree; (seconds, copy)."""
    box = tempfile.mkdtemp(prefix="run-", dir=work)
    drive = os.path.join(box, "c")
    # A hard-linked copy is quick to make, and deleting its names leaves
    # the pristine tree as it was.
    subprocess.run(["cp", "-al", tree, drive], check=True)
    home = os.path.join(box, "home")
    os.makedirs(home)
    runtime = os.path.join(box, "run")
    os.makedirs(runtime, mode=0o700)
    hive = os.path.join(box, "hive.reg")
    with open(hive, "w") as f:
        f.write(HIVE)
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local/share"),
               XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_RUNTIME_DIR=runtime,
               PURLOX_DRIVES="C=" + drive, PURLOX_REGISTRY=hive, QT_QPA_PLATFORM="offscreen")
    start = time.perf_counter()
    p = subprocess.run([os.path.join(build, "purlox98"), "\\", "-autodel"], cwd=box, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=600)
    elapsed = time.perf_counter() - start
    if p.returncode != 0:
        sys.exit("autodel_bench: purlox98 failed: %s" % p.stderr.decode(errors="replace"))
    return elapsed, drive


def time_find(tree):
    cmd = find_command(tree)
    start = time.perf_counter()
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start, p.stdout.count(b"\0")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    ap.add_argument("--tree", default="/tmp/purlox-autodel-tree")
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    if not os.path.isdir(args.tree):
        # gentree's own defaults: the expected list below is worked out with them.
        subprocess.run([sys.executable, os.path.join(HERE, "gentree.py"), "--out", args.tree],
                       check=True)

    work = tempfile.mkdtemp(prefix="purlox-autodel-")
    try:
        expected = expected_list(args.tree, work)
        before = entries(args.tree)
        time_find(args.tree)  # warm the cache
        find_times, find_found = [], 0
        ours = []
        for _ in range(args.runs):
            t, find_found = time_find(args.tree)
            find_times.append(t)
            elapsed, drive = run_program(build, args.tree, work)
            ours.append(elapsed)
            gone = before - entries(drive)
            if gone != expected:
                missed = sorted(expected - gone)[:10]
                extra = sorted(gone - expected)[:10]
                sys.exit("autodel_bench: %d deleted, %d expected; left: %s; wrongly gone: %s"
                         % (len(gone), len(expected), missed, extra))
            shutil.rmtree(os.path.dirname(drive))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    find_s = statistics.median(find_times)
    raw = statistics.median(ours)
    net = raw - FIXED_WAITS_S
    ratio = net / find_s
    print("| run (median of %d) | time | files |" % args.runs)
    print("|---|---:|---:|")
    print("| `find` 16 `-iname`, listing only | %.3f s | %d |" % (find_s, find_found))
    print("| `purlox98 '\\' -autodel`, start to exit | %.3f s | %d deleted |" % (raw, len(expected)))
    print("| the same without the 2.1 s of fixed waits | %.3f s | |" % net)
    print()
    print("ratio to find: %.2fx (target <= %.2fx): %s"
          % (ratio, TARGET_RATIO, "met" if ratio <= TARGET_RATIO else "NOT met"))
    return 0 if ratio <= TARGET_RATIO else 1


if __name__ == "__main__":
    sys.exit(main())
