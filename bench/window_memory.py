#!/usr/bin/env python3
"""Peak memory of the window's result list on bigtrees.py's flat tree.

  bench/window_memory.py --program build/purlox98 [--trees /work/benchtrees]

With "*.tmp" (300,000 rows) and "*.tmp,*.dat" (1,000,000 rows): the window
started on the tree with the list filled (read once it waits for the user,
then ended), and `purlox98 '\\' -autodel` (plain delete) filling the list and
deleting every row, on a hard-linked copy. Prints the peak RSS of both, the
bytes per row over an empty list, and the delete's peak over the filled
list's. Targets: at most 200 bytes a row at 1M rows, the delete at most 1.25x.
"""

import argparse
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import bigtrees  # noqa: E402

SETS = (("*.tmp", 300_000), ("*.tmp,*.dat", 1_000_000))
TARGET_ROW_BYTES = 200
TARGET_DELETE = 1.25


def environment(box, drive, patterns):
    home = os.path.join(box, "home")
    runtime = os.path.join(box, "run")
    os.makedirs(home, exist_ok=True)
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    hive = os.path.join(box, "hive.reg")
    with open(hive, "w") as f:
        f.write("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Norvale\\Purlox 98]\r\n"
                "\"UseRecycleBin\"=\"0\"\r\n\"IgnoreZeroLengthFiles\"=\"0\"\r\n"
                "\"FilesToFind\"=\"%s\"\r\n\"ExtraFilesToFind\"=\"\"\r\n" % patterns)
    return dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local/share"),
                XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_RUNTIME_DIR=runtime,
                PURLOX_DRIVES="C=" + drive, PURLOX_REGISTRY=hive, QT_QPA_PLATFORM="offscreen",
                PURLOX_READY_FILE=os.path.join(box, "ready"))


def filled(program, env, box):
    """Peak RSS (KiB) of the window once its scan is through, and its row count."""
    ready = env["PURLOX_READY_FILE"]
    if os.path.exists(ready):
        os.remove(ready)
    p = subprocess.Popen([program, "\\"], env=env, cwd=box, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    try:
        while not (os.path.exists(ready) and "waiting" in open(ready).read()):
            if p.poll() is not None:
                sys.exit("window_memory: the window ended early")
            time.sleep(0.2)
        with open("/proc/%d/status" % p.pid) as f:
            status = dict(line.split(":", 1) for line in f if ":" in line)
        return int(status["VmHWM"].split()[0])
    finally:
        p.send_signal(signal.SIGKILL)
        p.wait()


def deleted(program, env, box):
    """Peak RSS (KiB) of a whole -autodel run."""
    rss = os.path.join(box, "rss")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss, program, "\\", "-autodel"], env=env,
                   cwd=box, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=1200)
    with open(rss) as f:
        return int(f.read().split()[-1])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--trees", default="/work/benchtrees")
    args = ap.parse_args()
    program = os.path.abspath(args.program)
    flat = bigtrees.ensure(args.trees, "flat")
    box = os.path.join(args.trees, "window-run")
    subprocess.run(["rm", "-rf", box], check=True)
    os.makedirs(box)
    empty = os.path.join(box, "empty")
    os.makedirs(empty)
    base = filled(program, environment(box, empty, "*.tmp"), box)
    print("| rows | filled list | per row | delete of all rows | delete / filled |")
    print("|---:|---:|---:|---:|---:|")
    ok = True
    for patterns, rows in SETS:
        full = filled(program, environment(box, flat, patterns), box)
        copy = os.path.join(box, "copy")
        subprocess.run(["rm", "-rf", copy], check=True)
        subprocess.run(["cp", "-al", flat, copy], check=True)
        peak = deleted(program, environment(box, copy, patterns), box)
        per_row = (full - base) * 1024 / rows
        ratio = peak / full
        if rows >= 1_000_000:
            ok = ok and per_row <= TARGET_ROW_BYTES
        ok = ok and ratio <= TARGET_DELETE
        print("| %d | %.1f MiB | %.0f B | %.1f MiB | %.2fx |"
              % (rows, full / 1024, per_row, peak / 1024, ratio))
        sys.stdout.flush()
    subprocess.run(["rm", "-rf", box], check=True)
    print("\nempty window: %.1f MiB; targets %s" % (base / 1024, "met" if ok else "NOT met"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
