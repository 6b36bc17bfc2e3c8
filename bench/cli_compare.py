#!/usr/bin/env python3
"""Whole-process scans with purlox98-cli beside fd and GNU find.

Runs each command several times on a gentree.py tree (warm cache) and prints
the best wall time, the ratio to fd and the number of matches. The
purlox98-cli runs list every kind of file (--hidden --read-only --system
--empty) so they can be compared with fd -HI; fd and find are given the
same sixteen default patterns.

  bench/cli_compare.py --cli build/purlox98-cli --tree /tmp/tree [--runs 5]
"""

import argparse
import os
import subprocess
import sys
import time

PATTERNS = ("*.tmp,~*.*,*.~*,*.?~?,*.aps,*.bak,*.bk?,*.bsc,*.dmp,*.ilk,*.pch,*.rws,"
            "*.sbr,backup*.wbk,*.$$$,*.ncb").split(",")
# The same patterns as one regex; "~*.*" also takes "~x" (a final ".*" matches
# names without a dot), so it reads "~.*".
FD_REGEX = (r"^(.*\.tmp|~.*|.*\.~.*|.*\..~.|.*\.aps|.*\.bak|.*\.bk.|.*\.bsc|.*\.dmp|.*\.ilk"
            r"|.*\.pch|.*\.rws|.*\.sbr|backup.*\.wbk|.*\.\$\$\$|.*\.ncb)$")


def run(cmd, env):
    start = time.perf_counter()
    out = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         check=False).stdout
    return time.perf_counter() - start, out.count(b"\0")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--tree", required=True)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--fd", default="fdfind")
    args = ap.parse_args()
    tree = os.path.abspath(args.tree)
    home = tree + ".home"
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ, HOME=home, PURLOX_REGISTRY=home + "/HKCU.reg",
               PURLOX_DRIVES="C=" + tree, LC_ALL="C.UTF-8")
    every = ["--hidden", "--read-only", "--system", "--empty"]
    find_names = []
    for p in PATTERNS:
        find_names += (["-o"] if find_names else []) + ["-iname", p]
    commands = [
        ("purlox98-cli --jobs 1", [args.cli, "--null", "--jobs", "1", *every, "--path", tree]),
        ("fdfind -j1", [args.fd, "-HI", "-i", "-t", "f", "-t", "l", "-j1", "-0", FD_REGEX, tree]),
        ("purlox98-cli (default jobs)", [args.cli, "--null", *every, "--path", tree]),
        ("fdfind (default jobs)", [args.fd, "-HI", "-i", "-t", "f", "-t", "l", "-0", FD_REGEX, tree]),
        ("find -iname x16", ["find", tree, "(", *find_names, ")", "!", "-type", "d", "-print0"]),
    ]
    results = {}
    for name, cmd in commands:
        best, count = min(run(cmd, env) for _ in range(args.runs))
        results[name] = (best, count)
    fd1 = results["fdfind -j1"][0]
    fdn = results["fdfind (default jobs)"][0]
    print(f"{'command':30} {'best s':>8} {'vs fd -j1':>10} {'vs fd':>7} {'matches':>8}")
    for name, (best, count) in results.items():
        print(f"{name:30} {best:8.3f} {best / fd1:10.2f} {best / fdn:7.2f} {count:8d}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
