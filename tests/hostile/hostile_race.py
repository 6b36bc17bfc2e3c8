#!/usr/bin/env python3
"""Swaps names under the command-line tool while it deletes.

    hostile_race.py --build-dir B --method plain|trash [--seconds S]

The tree holds pairs of files: a listed one (x0001.tmp) and an empty hidden
decoy (.d0001, never listed, not even when it sits at the listed name, as
empty files are left out). While purlox98-cli deletes, a thread keeps exchanging
the two names of each pair atomically (renameat2 RENAME_EXCHANGE), so at any
instant a decoy may sit at a listed name. Afterwards every decoy must still
exist, under one of its two names; with the trash it may also sit in the
trash, but then the run must have reported it as not deleted (the tool's
exit status 1). A listed file may go or stay. The swapping stops after the
run or after --seconds, and the tool is run again until the time is up.

Exit status: 0 pass, 1 fail (also when the tool is not built).
"""

import argparse
import ctypes
import os
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_hostile_tree as gen  # noqa: E402
import hostile_run  # noqa: E402

PAIRS = 300
RENAME_EXCHANGE = 2
AT_FDCWD = -100

libc = ctypes.CDLL(None, use_errno=True)


def exchange(dir_fd, a, b):
    # glibc's own wrapper, so no system call number of one architecture.
    return libc.renameat2(dir_fd, a, dir_fd, b, RENAME_EXCHANGE)


def make_pairs(folder):
    pairs = []
    for i in range(PAIRS):
        listed, decoy = b"x%04d.tmp" % i, b".d%04d" % i
        # The decoy is empty, so a scan that meets it at the listed name
        # leaves it out: it can never be the file that was listed.
        for name, data in ((listed, b"listed"), (decoy, b"")):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        pairs.append((listed, decoy, os.lstat(os.path.join(folder, decoy)).st_ino))
    return pairs


def swapper(folder, pairs, stop, counter):
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        while not stop.is_set():
            for listed, decoy, _ in pairs:
                if exchange(fd, listed, decoy) == 0:
                    counter[0] += 1
    finally:
        os.close(fd)


def trashed_inodes(data_dir):
    files = os.path.join(data_dir, "Trash", "files")
    if not os.path.isdir(files):
        return set()
    return {os.lstat(os.path.join(files, n)).st_ino for n in os.listdir(files)}


def one_round(args, binary, top, round_no):
    folder = os.fsencode(os.path.join(top, "c", "r%d" % round_no))
    os.makedirs(folder)
    pairs = make_pairs(folder)
    box = type("Box", (), {})()
    box.root, box.home = top, os.path.join(top, "home")
    box.data = os.path.join(box.home, ".local", "share")
    box.config = os.path.join(box.home, ".config")
    box.hive = os.path.join(box.home, "hive.reg")
    env = hostile_run.Sandbox.env(box)
    stop, counter = threading.Event(), [0]
    thread = threading.Thread(target=swapper, args=(folder, pairs, stop, counter))
    thread.start()
    try:
        done = subprocess.run(hostile_run.command_for("cli", binary, args.method), env=env,
                              cwd=box.home, capture_output=True, timeout=120,
                              stdin=subprocess.DEVNULL)
    finally:
        stop.set()
        thread.join()
    present = {os.lstat(os.path.join(folder, n)).st_ino for n in os.listdir(folder)}
    in_trash = trashed_inodes(box.data) if args.method == "trash" else set()
    problems = []
    for listed, decoy, ino in pairs:
        if ino in present:
            continue
        if ino in in_trash:
            if done.returncode != 1:
                problems.append("decoy %r went to the trash unreported" % decoy)
            continue
        problems.append("decoy %r was deleted" % decoy)
    return problems, counter[0], done


def run(args):
    binary = hostile_run.built_program(args.build_dir, hostile_run.PROGRAMS["cli"])
    if binary is None:
        return 1
    top = tempfile.mkdtemp(prefix="hostile-race-")
    try:
        for d in ("c", "home/.local/share", "home/.config"):
            os.makedirs(os.path.join(top, d))
        hostile_run.Sandbox.write_hive(
            type("Box", (), {"hive": os.path.join(top, "home", "hive.reg")})(),
            hostile_run.settings_for(7, False, args.method))
        deadline = time.monotonic() + args.seconds
        rounds = swaps = 0
        while True:
            problems, n, done = one_round(args, binary, top, rounds)
            rounds += 1
            swaps += n
            if problems:
                sys.stdout.write(done.stderr.decode(errors="replace")[-2000:])
                for p in problems[:50]:
                    print("FAIL:", p)
                return 1
            if time.monotonic() >= deadline:
                break
        print("%d rounds, %d exchanges, no decoy lost" % (rounds, swaps))
        return 0
    finally:
        gen.cleanup(top)


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", required=True)
    ap.add_argument("--method", choices=("plain", "trash"), required=True)
    ap.add_argument("--seconds", type=float, default=5)
    return run(ap.parse_args(argv[1:]))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
