#!/usr/bin/env python3
"""Two window programs share one hive and close at the same moment.

    hostile_hive.py --build-dir B

Program A is started with a folder mask of its own (it stores it when it
closes); program B is started without arguments and changes nothing. While
both run, a third writer (this script, with the hive's own lock protocol)
changes a value that neither program touched. Then both get SIGTERM at once,
which runs their close sequence. Afterwards A's folder mask and the third
writer's value must both be in the file, and the file must read cleanly.

Exit status: 0 pass, 1 fail (also when the program is not built).
"""

import argparse
import fcntl
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_hostile_tree as gen  # noqa: E402
import hostile_run  # noqa: E402

SECTION = "[HKEY_CURRENT_USER\\Software\\Norvale\\Purlox 98]"


def write_hive(path, values):
    lines = ["REGEDIT4", "", SECTION] + ['"%s"="%s"' % kv for kv in values.items()]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\r\n".join(lines) + "\r\n")


def read_values(path):
    values = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r'^"([^"]+)"="(.*)"\s*$', line)
            if m:
                values[m.group(1)] = m.group(2).replace("\\\\", "\\")
    return values


def change_under_lock(path, name, value):
    """Changes one value the way every writer must: under "<hive>.lock",
    read again, change, write a temporary file, rename it over the hive."""
    with open(path + ".lock", "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        text = re.sub(r'(?m)^"%s"=".*"\r?$' % re.escape(name), '"%s"="%s"' % (name, value), text)
        tmp = path + ".outside"
        with open(tmp, "w", encoding="utf-8") as f:
            f.write(text)
            f.flush()
            os.fsync(f.fileno())
        os.rename(tmp, path)


def wait_for(predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


def waiting_for_user(ready_file):
    """True once the program's window waits for the user (its settings are
    read by then): the program writes "waiting 1" to its ready file."""
    try:
        with open(ready_file, encoding="utf-8") as f:
            return "waiting 1" in f.read().split("\n")
    except FileNotFoundError:
        return False


def run(args):
    binary = hostile_run.built_program(args.build_dir, hostile_run.PROGRAMS["gui"])
    if binary is None:
        return 1
    top = tempfile.mkdtemp(prefix="hostile-hive-")
    procs = []
    try:
        os.makedirs(os.path.join(top, "c", "aaa"))
        home = os.path.join(top, "home")
        os.makedirs(os.path.join(home, ".config"))
        hive = os.path.join(home, "hive.reg")
        write_hive(hive, {"DirectoryMask": "\\\\", "Filter1": "orig", "UseRecycleBin": "0"})
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", PURLOX_DRIVES="C=%s/c" % top,
                   PURLOX_REGISTRY=hive, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"), LC_ALL="C.UTF-8")
        ready_files = []
        for argv in ([binary, "\\aaa"], [binary]):
            ready_files.append(os.path.join(top, "ready-%d" % len(ready_files)))
            procs.append(subprocess.Popen(argv, env=dict(env, PURLOX_READY_FILE=ready_files[-1]),
                                          cwd=home, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE))
        # Both have read their settings once their windows wait for the user.
        for p, ready in zip(procs, ready_files):
            if not wait_for(lambda: waiting_for_user(ready) or p.poll() is not None,
                            args.ready_timeout):
                print("FAIL: a program's window did not come up in %g s" % args.ready_timeout)
                return 1
            if p.poll() is not None:
                print("FAIL: a program ended early with status %d" % p.returncode)
                return 1
        change_under_lock(hive, "Filter1", "outside")
        for p in procs:
            p.send_signal(signal.SIGTERM)
        codes = [p.wait(timeout=60) for p in procs]
        values = read_values(hive)
        problems = []
        if codes != [0, 0]:
            problems.append("exit statuses %r" % codes)
        if values.get("DirectoryMask") != "\\aaa":
            problems.append("the first program's folder mask was lost: %r"
                            % values.get("DirectoryMask"))
        if values.get("Filter1") != "outside":
            problems.append("the value changed meanwhile was overwritten: %r"
                            % values.get("Filter1"))
        if values.get("UseRecycleBin") != "0":
            problems.append("a value nobody changed changed: %r" % values.get("UseRecycleBin"))
        for p in problems:
            print("FAIL:", p)
        if problems:
            with open(hive, encoding="utf-8") as f:
                sys.stdout.write(f.read())
            return 1
        print("both values survived")
        return 0
    finally:
        for p in procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        gen.cleanup(top)


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", required=True)
    ap.add_argument("--ready-timeout", type=float, default=45.0)
    return run(ap.parse_args(argv[1:]))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
