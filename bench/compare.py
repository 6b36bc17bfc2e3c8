#!/usr/bin/env python3
"""Whole-process scan times on one generated tree, warm cache, median of N.

Compares the program's walk engine (walk_bench, one and eight threads) with
the bare getdents + fstatat loop it is measured against (bare_walk), GNU find
with the sixteen patterns as -iname tests, and fd. Prints a Markdown table
with each median and its ratio to `fdfind -j1` and to the bare loop.

  bench/compare.py --build build --tree /tmp/purlox-tree [--runs 7]

The tree is made with gentree.py when the folder does not exist yet.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PATTERNS = ("*.tmp,~*.*,*.~*,*.?~?,*.aps,*.bak,*.bk?,*.bsc,*.dmp,*.ilk,*.pch,*.rws,*.sbr,"
            "backup*.wbk,*.$$$,*.ncb").split(",")

# fd takes one regex for all sixteen, matched against the file name, case ignored.
FD_REGEX = (r"^(.*\.tmp|~.*|.*\.~.*|.*\..~.|.*\.aps|.*\.bak|.*\.bk.|.*\.bsc|.*\.dmp|.*\.ilk"
            r"|.*\.pch|.*\.rws|.*\.sbr|backup.*\.wbk|.*\.\$\$\$|.*\.ncb)$")


def find_command(tree):
    tests = []
    for p in PATTERNS:
        # find has no "final .* also matches names without a dot" rule.
        p = "~*" if p == "~*.*" else p
        tests += (["-o"] if tests else []) + ["-iname", p]
    return ["find", tree, "("] + tests + [")", "!", "-type", "d", "-print0"]


def commands(build, tree):
    b = os.path.join(build, "bench")
    cmds = [
        ("walk engine, 1 thread", [os.path.join(b, "walk_bench"), tree]),
        ("walk engine, 8 threads", [os.path.join(b, "walk_bench"), tree, "--jobs", "8"]),
        ("bare loop, 1 thread", [os.path.join(b, "bare_walk"), tree]),
        ("bare loop, 8 threads", [os.path.join(b, "bare_walk"), tree, "--jobs", "8"]),
        ("GNU find, 16 -iname", find_command(tree)),
    ]
    fd = shutil.which("fdfind") or shutil.which("fd")
    if fd:
        base = [fd, "-HI", "-i", "-t", "f", "-t", "l", "-0"]
        cmds.append(("fd -j1", base + ["-j1", FD_REGEX, tree]))
        cmds.append(("fd (default jobs)", base + [FD_REGEX, tree]))
    return cmds


def run_once(cmd):
    start = time.perf_counter()
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if p.returncode != 0:
        sys.exit("compare: %s failed: %s" % (cmd[0], p.stderr.decode(errors="replace")))
    out = p.stdout
    found = out.count(b"\0") if out else None
    if out and b"\0" not in out and out.split()[0].isdigit():  # bare_walk: "N files in M folders"
        found = int(out.split()[0])
    if found is None:  # our drivers report their count on stderr
        words = p.stderr.decode().split()
        found = int(words[1]) if len(words) > 1 and words[1].isdigit() else 0
    return elapsed, found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    ap.add_argument("--tree", default="/tmp/purlox-bench-tree")
    ap.add_argument("--runs", type=int, default=7)
    args = ap.parse_args()
    if not os.path.isdir(args.tree):
        subprocess.run([sys.executable, os.path.join(HERE, "gentree.py"), "--out", args.tree],
                       check=True)

    rows = []
    for name, cmd in commands(args.build, args.tree):
        run_once(cmd)  # warm the cache
        times, found = [], 0
        for _ in range(args.runs):
            t, found = run_once(cmd)
            times.append(t)
        rows.append((name, statistics.median(times), found))

    by = {n: t for n, t, _ in rows}
    fd1 = by.get("fd -j1")
    bare = by["bare loop, 1 thread"]
    print("| scan (median of %d, warm cache) | time | files | vs fd -j1 | vs bare loop |" % args.runs)
    print("|---|---:|---:|---:|---:|")
    for name, t, found in rows:
        vs_fd = "%.2fx" % (t / fd1) if fd1 else "-"
        print("| %s | %.3f s | %d | %s | %.2fx |" % (name, t, found, vs_fd, t / bare))


if __name__ == "__main__":
    main()
