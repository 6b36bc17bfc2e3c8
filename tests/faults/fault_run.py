#!/usr/bin/env python3
"""Makes one system call of a real program fail at each position in turn and
checks that every run ends whole or is heard, losing nothing.

    fault_run.py --build-dir B --mode cli.list|cli.list.j1|cli.trash|cli.purge|gui.trash|gui.purge
                 [--calls open,stat,...] [--errno EIO] [--report FILE]

A preloaded shim (libpurlox_faultshim.so, faultshim.c) counts the calls of
one group (open, stat, getdents, read, write, rename, unlink, fsync, flock,
mkdir; fstat on its own) that touch the sandbox; one run counts them, then the Nth fails with
the errno, for N = 1, 2, 3 ... (all of them up to a dozen, then a spread to
the last). After each run:

  whole    exit 0 and all the work done (every match listed, in the trash
           with its record, or gone by the purge), nothing left over
  heard    exit status not 0 and a line on stderr naming the cause (the
           errno's text)
  silent   neither: a run that ended as if all went well, or failed unheard
  lost     a match neither at its name, in the trash with its record, nor
           purged; a file that must stay missing or changed; a name the
           user never gave left in the tree or beside the hive
  crashed  ended by a signal, a sanitizer report, or no end within the
           time limit

The test fails on any silent, lost or crashed run. The matrix is printed
(and written to --report as JSON).
"""

import argparse
import concurrent.futures
import errno as errnos
import json
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

GROUPS = ["open", "stat", "getdents", "read", "write", "rename", "unlink", "fsync", "flock",
          "mkdir"]
# Besides EIO everywhere, the failures each kind of call meets in life, at
# its first positions.
OTHER_FAILURES = [
    ("read,write,getdents,flock", "EINTR"),
    ("getdents,read", "ENOMEM"),
    ("getdents,read", "EAGAIN"),
    ("open,stat,getdents", "EACCES"),
    ("write,fsync", "ENOSPC"),
]
# An interrupted call is made again, and so is a read short of memory: those
# runs must end whole.
def must_end_whole(group, err_name):
    return err_name == "EINTR" or (err_name in ("ENOMEM", "EAGAIN") and
                                   group in ("getdents", "read"))

# The tree: three levels, matches (*.tmp) and files that must stay beside them.
LEVELS = ["", "a", "a/b"]
MATCHES = ["one.tmp", "two.tmp", "three.tmp"]
KEEPERS = ["keep.txt"]


def build_tree(root):
    for level in LEVELS:
        os.makedirs(os.path.join(root, level), exist_ok=True)
        for name in MATCHES + KEEPERS:
            with open(os.path.join(root, level, name), "w") as f:
                f.write("%s/%s\n" % (level, name))


def rel_files(root):
    out = {}
    for dirpath, dirs, files in os.walk(root):
        for name in files:
            full = os.path.join(dirpath, name)
            with open(full, "rb") as f:
                out[os.path.relpath(full, root)] = f.read()
    return out


class Box:
    def __init__(self, mode):
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="fault-"))
        self.box = os.path.join(self.root, "s")  # the calls below here count
        self.tree = os.path.join(self.box, "c")
        self.home = os.path.join(self.box, "home")
        self.data = os.path.join(self.home, ".local", "share")
        self.state = os.path.join(self.home, ".local", "state")
        self.hive_dir = os.path.join(self.box, "settings")
        self.hive = os.path.join(self.hive_dir, "HKCU.reg")
        self.out = os.path.join(self.box, "out.txt")
        for d in (self.data, self.state, self.hive_dir, os.path.join(self.root, "cache"),
                  os.path.join(self.root, "config")):
            os.makedirs(d)
        build_tree(self.tree)
        self.before = rel_files(self.tree)
        trash = "1" if mode.endswith("trash") else "0"
        with open(self.hive, "w", newline="") as f:
            f.write("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Norvale\\Purlox 98]\r\n"
                    '"UseRecycleBin"="%s"\r\n' % trash)

    def env(self, group, at, err, count_file):
        env = dict(os.environ)
        env.update({
            "QT_QPA_PLATFORM": "offscreen",
            "PURLOX_DRIVES": "C=%s" % self.tree,
            "PURLOX_REGISTRY": self.hive,
            "HOME": self.home,
            "XDG_DATA_HOME": self.data,
            "XDG_STATE_HOME": self.state,
            "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
            "XDG_CACHE_HOME": os.path.join(self.root, "cache"),
            "XDG_RUNTIME_DIR": self.root,
            "LC_ALL": "C.UTF-8",
            "LD_PRELOAD": env_preload(),
            "PURLOX_FAULT_UNDER": self.box,
            "PURLOX_FAULT_CALL": group,
            "PURLOX_FAULT_AT": str(at),
            "PURLOX_FAULT_ERRNO": str(err),
            "PURLOX_FAULT_COUNT": count_file,
            "ASAN_OPTIONS": "verify_asan_link_order=0:" + os.environ.get("ASAN_OPTIONS", ""),
        })
        return env

    def cleanup(self):
        for dirpath, dirs, files in os.walk(self.root):
            for d in dirs:
                os.chmod(os.path.join(dirpath, d), 0o755)
        shutil.rmtree(self.root, ignore_errors=True)


SHIM = None


def env_preload():
    return SHIM


def command(build_dir, mode, box):
    if mode.startswith("gui"):
        return [os.path.join(build_dir, "purlox98"), "\\", "-autodel"]
    cli = [os.path.join(build_dir, "purlox98-cli")]
    if mode == "cli.list.j1":
        cli += ["-j1"]  # the one-thread walk
    if mode == "cli.trash":
        cli += ["--trash", "--yes"]
    elif mode == "cli.purge":
        cli += ["--purge", "--yes"]
    return cli + [box.tree]


def trashed(box, trash=None):
    """Original paths (relative to the tree) of files in the trash (the home
    trash unless another is named) with their record, and files in the trash
    without one. A record's path is absolute, or relative to the top of the
    trash's volume (the folder that holds it)."""
    trash = trash or os.path.join(box.data, "Trash")
    files_dir = os.path.join(trash, "files")
    info_dir = os.path.join(trash, "info")
    with_record, without = {}, []
    stored = set(os.listdir(files_dir)) if os.path.isdir(files_dir) else set()
    infos = set(os.listdir(info_dir)) if os.path.isdir(info_dir) else set()
    for name in sorted(stored):
        info = name + ".trashinfo"
        if info not in infos:
            without.append(name)
            continue
        with open(os.path.join(info_dir, info), "rb") as f:
            paths = [l[5:] for l in f.read().split(b"\n") if l.startswith(b"Path=")]
        original = os.path.join(os.path.dirname(trash),
                                os.fsdecode(urllib.parse.unquote_to_bytes(paths[0].decode())))
        with open(os.path.join(files_dir, name), "rb") as f:
            with_record[os.path.relpath(original, box.tree)] = f.read()
    return with_record, without


def recorded(box):
    """Original paths (relative to the tree) the run journals name as moved."""
    runs = os.path.join(box.state, "purlox98", "runs")
    out = set()
    for name in sorted(os.listdir(runs)) if os.path.isdir(runs) else []:
        with open(os.path.join(runs, name), "rb") as f:
            for line in f.read().split(b"\n"):
                words = line.split(b" ")
                if words[0] == b"file" and len(words) == 9:
                    original = os.fsdecode(urllib.parse.unquote_to_bytes(words[8].decode()))
                    out.add(os.path.relpath(original, box.tree))
    return out


def judge(box, mode, done, err_name):
    """(verdict, notes) of one run."""
    notes = []
    stderr = done.stderr.decode(errors="replace")
    if done.returncode is None or done.returncode < 0 or done.returncode in (134, 139) or \
            "Sanitizer" in stderr or "runtime error:" in stderr:
        return "crashed", ["exit %s" % done.returncode, stderr[-400:]]
    after = rel_files(box.tree)
    in_trash, orphans = trashed(box) if mode.endswith("trash") else ({}, [])
    lost = []
    for rel, data in box.before.items():
        is_match = os.path.basename(rel) in MATCHES
        if after.get(rel) == data:
            continue
        if is_match and mode.endswith("trash") and in_trash.get(rel) == data:
            continue
        if is_match and mode.endswith("purge") and rel not in after:
            continue
        lost.append(rel)
    strangers = sorted(set(after) - set(box.before))
    # The lock file stays by design; a temporary copy of the settings must not.
    leftovers = [n for n in os.listdir(box.hive_dir) if n not in ("HKCU.reg", "HKCU.reg.lock")]
    lost += ["stranger in the tree: " + s for s in strangers]
    lost += ["file in the trash without its record: " + o for o in orphans]
    lost += ["left beside the settings: " + n for n in leftovers]
    if lost:
        return "lost", lost
    matches = [r for r in box.before if os.path.basename(r) in MATCHES]
    if mode.startswith("cli.list"):
        with open(box.out, "rb") as f:
            listed = set(os.path.relpath(os.fsdecode(l), box.tree) for l in f.read().split(b"\n") if l)
        work_done = listed == set(matches)
    elif mode.endswith("trash"):
        # A run is whole only when its journal can put it back: a trash run
        # whose record failed must be heard like any other failure.
        journal = recorded(box)
        work_done = all(r in in_trash and r in journal for r in matches)
    else:
        work_done = all(r not in after for r in matches)
    if done.returncode == 0 and work_done:
        return "whole", []
    cause = os.strerror(getattr(errnos, err_name))
    if done.returncode != 0 and cause in stderr:
        return "heard", []
    return "silent", ["exit %d, work %s" % (done.returncode, "done" if work_done else "not done"),
                      stderr[-600:]]


def run_one(build_dir, mode, group, at, err_name, timeout, show=False):
    box = Box(mode)
    try:
        count_file = os.path.join(box.root, "count")
        with open(box.out, "wb") as out:
            try:
                done = subprocess.run(command(build_dir, mode, box),
                                      env=box.env(group, at, getattr(errnos, err_name), count_file),
                                      cwd=box.root, stdout=out, stderr=subprocess.PIPE,
                                      stdin=subprocess.DEVNULL, timeout=timeout)
            except subprocess.TimeoutExpired as e:
                done = subprocess.CompletedProcess(e.cmd, None, b"", e.stderr or b"no end")
        count = 0
        if os.path.exists(count_file):
            with open(count_file) as f:
                count = int(f.read().strip() or 0)
        if show:
            print("exit", done.returncode)
            sys.stdout.write(done.stderr.decode(errors="replace"))
        if at == 0:
            return count, None, []
        verdict, notes = judge(box, mode, done, err_name)
        return count, verdict, notes
    finally:
        box.cleanup()


def positions(count, first):
    chosen = set(range(1, min(count, first) + 1))
    if count > first:
        chosen |= {count * k // 4 for k in range(1, 5)}
    return sorted(p for p in chosen if p >= 1)


def main(argv):
    global SHIM
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", required=True)
    ap.add_argument("--shim", required=True)
    ap.add_argument("--mode", required=True,
                    choices=["cli.list", "cli.list.j1", "cli.trash", "cli.purge", "gui.trash", "gui.purge"])
    ap.add_argument("--calls", default=",".join(GROUPS))
    ap.add_argument("--errno", default="EIO", help="comma-separated errno names")
    ap.add_argument("--first", type=int, default=12, help="every position up to this one")
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    ap.add_argument("--timeout", type=float, default=30)
    ap.add_argument("--no-others", action="store_true",
                    help="EIO (or --errno) alone, without the other failures of each call")
    ap.add_argument("--report")
    ap.add_argument("--one", help="CALL:ERRNO:N, one run, its verdict and stderr shown")
    args = ap.parse_args(argv[1:])
    SHIM = os.path.abspath(args.shim)
    args.build_dir = os.path.abspath(args.build_dir)
    if args.one:
        g, e, at = args.one.split(":")
        os.environ.setdefault("PURLOX_FAULT_SAY", "1")
        print(run_one(args.build_dir, args.mode, g, int(at), e, args.timeout, show=True))
        return 0
    groups = args.calls.split(",")
    err_names = args.errno.split(",")
    matrix, failures = {}, []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        counts = {g: pool.submit(run_one, args.build_dir, args.mode, g, 0, "EIO", args.timeout)
                  for g in groups}
        plan = [(g, e, positions(counts[g].result()[0], args.first)) for g in groups
                for e in err_names]
        if not args.no_others:
            for calls, e in OTHER_FAILURES:
                for g in calls.split(","):
                    if g in counts:
                        plan.append((g, e, list(range(1, min(counts[g].result()[0], 3) + 1))))
        jobs = []
        for g, e, chosen in plan:
            for at in chosen:
                jobs.append((g, e, at, pool.submit(run_one, args.build_dir, args.mode, g, at, e,
                                                   args.timeout)))
        for g, e, at, fut in jobs:
            _, verdict, notes = fut.result()
            row = matrix.setdefault("%s/%s" % (g, e), {"calls": counts[g].result()[0],
                                                        "whole": 0, "heard": 0, "silent": 0,
                                                        "lost": 0, "crashed": 0})
            row[verdict] += 1
            if verdict in ("silent", "lost", "crashed") or (verdict == "heard" and
                                                            must_end_whole(g, e)):
                failures.append("%s %s %s at call %d: %s %s" % (args.mode, g, e, at, verdict,
                                                              notes[:6]))
    print("%-18s %6s %6s %6s %6s %6s %7s" % ("call/errno", "calls", "whole", "heard", "silent",
                                               "lost", "crashed"))
    for key in sorted(matrix):
        r = matrix[key]
        print("%-18s %6d %6d %6d %6d %6d %7d" % (key, r["calls"], r["whole"], r["heard"],
                                                   r["silent"], r["lost"], r["crashed"]))
    if args.report:
        with open(args.report, "w") as f:
            json.dump({args.mode: matrix}, f, indent=1)
    for line in failures:
        print("FAIL:", line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
