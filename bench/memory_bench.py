#!/usr/bin/env python3
"""Peak memory of every purlox98-cli output and action on the flat tree.

  bench/memory_bench.py --cli build/purlox98-cli [--trees /work/benchtrees] [--no-actions]

On bigtrees.py's flat tree (1,000,000 files), with "*.tmp" (300,000 matches)
and "*.tmp,*.dat" (every file): lines, --null, --long and --json into a pipe
that is read as it fills (and --null with the tree's ten folders as ten
roots), and --purge --yes, --trash --yes and --purge
answered at the prompt (on a terminal), each action on a fresh hard-linked
copy. Prints a table of peak RSS (GNU time) and wall time, and exits 0 when
every peak is at most the target.
"""

import argparse
import os
import pty
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import bigtrees  # noqa: E402

TARGET_MIB = 64
SETS = (("300k matches", "*.tmp", 300_000), ("1M matches", "*.tmp,*.dat", 1_000_000))
OUTPUTS = (("lines", []), ("--null", ["--null"]), ("--long", ["--long"]),
           ("--json", ["--json"]))
ACTIONS = (("--purge --yes", ["--purge", "--yes"]), ("--trash --yes", ["--trash", "--yes"]),
           ("--purge, asked", ["--purge"]))


def environment(box, drive):
    home = os.path.join(box, "home")
    os.makedirs(os.path.join(home, ".local/share"), exist_ok=True)
    return dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local/share"),
                PURLOX_REGISTRY=os.path.join(home, "HKCU.reg"), PURLOX_DRIVES="C=" + drive,
                LC_ALL="C.UTF-8")


def timed(cmd, env, rss_file, answer=None):
    """(seconds, peak KiB, exit code, bytes of stdout) of one whole process."""
    full = ["/usr/bin/time", "-f", "%M", "-o", rss_file, *cmd]
    start = time.perf_counter()
    if answer is None:
        p = subprocess.Popen(full, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        size = 0
        while chunk := p.stdout.read(1 << 20):
            size += len(chunk)
        code = p.wait()
    else:
        # The question is asked on a terminal and answered there.
        pid, fd = pty.fork()
        if pid == 0:
            os.execve(full[0], full, env)
        size, asked = 0, False
        while True:
            try:
                chunk = os.read(fd, 1 << 16)
            except OSError:
                break
            if not chunk:
                break
            size += len(chunk)
            if not asked and b"[y/N]" in chunk:
                os.write(fd, answer + b"\n")
                asked = True
        code = os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])
    elapsed = time.perf_counter() - start
    with open(rss_file) as f:
        peak = int(f.read().split()[-1])
    return elapsed, peak, code, size


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--trees", default="/work/benchtrees")
    ap.add_argument("--no-actions", action="store_true")
    args = ap.parse_args()
    cli = os.path.abspath(args.cli)
    flat = bigtrees.ensure(args.trees, "flat")
    box = os.path.join(args.trees, "memory-run")
    shutil.rmtree(box, ignore_errors=True)
    os.makedirs(box)
    rss_file = os.path.join(box, "rss")
    ok = True
    print("| work | matches | peak RSS | time | exit |")
    print("|---|---:|---:|---:|---:|")

    def row(label, count, result):
        nonlocal ok
        seconds, peak, code, _ = result
        ok = ok and peak <= TARGET_MIB * 1024
        print("| %s | %d | %.1f MiB | %.2f s | %d |" % (label, count, peak / 1024, seconds, code))
        sys.stdout.flush()

    env = environment(box, flat)
    for set_label, patterns, count in SETS:
        for label, extra in OUTPUTS:
            cmd = [cli, "--no-settings", "--empty", "--patterns", patterns, *extra, flat]
            row(label + ", " + set_label, count, timed(cmd, env, rss_file))
    # The same files given as ten roots, one for each of the tree's folders.
    folders = sorted(os.path.join(flat, d) for d in os.listdir(flat))
    cmd = [cli, "--no-settings", "--empty", "--patterns", SETS[1][1], "--null", *folders]
    row("--null, ten roots, " + SETS[1][0], SETS[1][2], timed(cmd, env, rss_file))
    if args.no_actions:
        return 0 if ok else 1
    for set_label, patterns, count in SETS:
        for label, extra in ACTIONS:
            drive = os.path.join(box, "copy")
            subprocess.run(["rm", "-rf", drive, os.path.join(box, "home")], check=True)
            subprocess.run(["cp", "-al", flat, drive], check=True)
            env = environment(box, drive)
            cmd = [cli, "--no-settings", "--empty", "--patterns", patterns, *extra, drive]
            answer = b"y" if "asked" in label else None
            row(label + ", " + set_label, count, timed(cmd, env, rss_file, answer))
    subprocess.run(["rm", "-rf", box], check=True)
    print("\nevery peak at most %d MiB" % TARGET_MIB if ok else
          "\nsome peaks above %d MiB" % TARGET_MIB)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
