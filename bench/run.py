#!/usr/bin/env python3
"""Every scan benchmark in one run, with the ratios the walk is held to.

  bench/run.py --build build [--runs 7] [--tree /tmp/purlox-bench-tree] [--no-autodel]

For each tree (/usr/share and a gentree.py tree, made when missing) and each
pattern set (the sixteen default patterns, and a set matching about a fifth
of the tree's files) it runs purlox98-cli and fd side by side, one thread and
default jobs, round-robin so that load on a shared machine falls on all of
them alike, and prints medians, peak memory, the ratios and whether the
targets are met. Both must list the same files: the sets are compared and
every difference is printed. Then bench/autodel_bench.py times the window's
unattended scan+delete of the generated tree against GNU find.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_PATTERNS = ("*.tmp,~*.*,*.~*,*.?~?,*.aps,*.bak,*.bk?,*.bsc,*.dmp,*.ilk,*.pch,*.rws,"
                    "*.sbr,backup*.wbk,*.$$$,*.ncb")
# "~*.*" also takes "~x" (a final ".*" matches names without a dot): "~.*".
DEFAULT_REGEX = (r"^(.*\.tmp|~.*|.*\.~.*|.*\..~.|.*\.aps|.*\.bak|.*\.bk.|.*\.bsc|.*\.dmp"
                 r"|.*\.ilk|.*\.pch|.*\.rws|.*\.sbr|backup.*\.wbk|.*\.\$\$\$|.*\.ncb)$")
# Sets that take about a fifth of each tree's files (plain "*.ext" patterns).
FIFTH = {
    "/usr/share": ["png", "inc", "mo"],
    "gentree": ["doc", "gz", "h", "o", "ini", "css", "exe"],
}
# Targets: (purlox98-cli / fd) at most; peak memory below fd's default run.
TARGET_J1 = 1.0
TARGET_JN = 0.5
TARGET_JN_GENTREE = 0.25


RSS_FILE = "/tmp/purlox-bench-rss.%d" % os.getpid()


def run(cmd, env):
    """(wall seconds, stdout, peak RSS in KiB) of one whole process.

    The peak comes from GNU time: a process started straight from here would
    report this script's own size (the kernel carries the high-water mark of
    the forked copy over the exec).
    """
    start = time.perf_counter()
    p = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", RSS_FILE, *cmd], env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if p.returncode not in (0, 1):
        sys.exit("bench: %s exited with %d" % (cmd[0], p.returncode))
    with open(RSS_FILE) as f:
        peak = int(f.read().split()[-1])
    return elapsed, p.stdout, peak


def fifth_set(key):
    exts = FIFTH[key]
    return ",".join("*." + e for e in exts), r"^(%s)$" % "|".join(r".*\." + re.escape(e)
                                                              for e in exts)


def scenarios(tree, key, cli, fd, home):
    env = dict(os.environ, HOME=home, PURLOX_REGISTRY=os.path.join(home, "HKCU.reg"),
               PURLOX_DRIVES="C=" + tree, LC_ALL="C.UTF-8")
    every = ["--hidden", "--read-only", "--system", "--empty"]
    fifth_patterns, fifth_regex = fifth_set(key)
    for label, patterns, regex in (("default patterns", DEFAULT_PATTERNS, DEFAULT_REGEX),
                                   ("a fifth (%s)" % fifth_patterns, fifth_patterns,
                                    fifth_regex)):
        ours = [cli, "--null", *every, "--patterns", patterns, "--path", tree]
        theirs = [fd, "-HI", "-i", "-t", "f", "-t", "l", "-0", regex, tree]
        yield label, env, {
            "cli -j1": ours[:1] + ["--jobs", "1"] + ours[1:],
            "fd -j1": theirs[:1] + ["-j1"] + theirs[1:],
            "cli": ours,
            "fd": theirs,
        }


def explain(ours, theirs):
    """Paths listed by one side only, each with why (what kind of entry)."""
    lines = []
    for side, paths in (("only purlox98-cli", ours - theirs), ("only fd", theirs - ours)):
        for p in sorted(paths)[:10]:
            try:
                st = os.lstat(p)
                kind = "fifo" if (st.st_mode & 0o170000) == 0o010000 else "file"
            except OSError:
                kind = "gone"
            try:
                p.decode("utf-8")
                utf8 = ""
            except UnicodeDecodeError:
                utf8 = ", name not UTF-8"
            lines.append("    %s: %r (%s%s)" % (side, p, kind, utf8))
        if len(paths) > 10:
            lines.append("    %s: ... %d in all" % (side, len(paths)))
    return lines


def bench_tree(tree, key, args, cli, fd, home, verdicts):
    print("\n### %s\n" % tree)
    print("| work | purlox98-cli | fd | ratio | target | peak RSS cli / fd | files cli / fd |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    notes = []
    for label, env, cmds in scenarios(tree, key, cli, fd, home):
        times = {n: [] for n in cmds}
        rss = {n: 0 for n in cmds}
        outs = {}
        for n, c in cmds.items():  # warm the cache
            outs[n] = run(c, env)[1]
        for _ in range(args.runs):
            for n, c in cmds.items():
                t, _, peak = run(c, env)
                times[n].append(t)
                rss[n] = max(rss[n], peak)
        med = {n: statistics.median(v) for n, v in times.items()}
        sets = {n: set(o.split(b"\0")) - {b""} for n, o in outs.items()}
        for ours, theirs, target in (("cli -j1", "fd -j1", TARGET_J1),
                                     ("cli", "fd", TARGET_JN_GENTREE if key == "gentree"
                                      else TARGET_JN)):
            ratio = med[ours] / med[theirs]
            # Memory is held against fd's default run, its usual way of working
            # (the program's own start-up alone takes more than fd -j1's peak).
            small = rss[ours] < rss["fd"]
            ok = ratio <= target and small
            verdicts.append(ok)
            print("| %s, %s | %.3f s | %.3f s | %.2fx | %.2fx %s | %.1f / %.1f MiB%s | %d / %d |"
                  % (label, "-j 1" if ours == "cli -j1" else "default jobs", med[ours],
                     med[theirs], ratio, target, "met" if ratio <= target else "NOT met",
                     rss[ours] / 1024, rss[theirs] / 1024, "" if small else " (too much)",
                     len(sets[ours]), len(sets[theirs])))
        if sets["cli"] != sets["cli -j1"]:
            notes.append("  %s: purlox98-cli lists other files with one thread than with many"
                         % label)
            verdicts.append(False)
        if sets["cli"] != sets["fd"]:
            notes.append("  %s: the lists differ:" % label)
            notes += explain(sets["cli"], sets["fd"])
    if notes:
        print("\n" + "\n".join(notes))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--tree", default="/tmp/purlox-bench-tree")
    ap.add_argument("--fd", default=shutil.which("fdfind") or shutil.which("fd") or "fdfind")
    ap.add_argument("--no-autodel", action="store_true")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    cli = os.path.join(build, "purlox98-cli")
    tree = os.path.abspath(args.tree)
    if not os.path.isdir(tree):
        subprocess.run([sys.executable, os.path.join(HERE, "gentree.py"), "--out", tree],
                       check=True)
    home = tree + ".home"
    os.makedirs(home, exist_ok=True)
    print("purlox98-cli against %s, median of %d runs side by side, warm cache; "
          "load average %.1f, %d cores" % (args.fd, args.runs, os.getloadavg()[0],
                                           os.cpu_count()))
    verdicts = []
    bench_tree("/usr/share", "/usr/share", args, cli, args.fd, home, verdicts)
    bench_tree(tree, "gentree", args, cli, args.fd, home, verdicts)
    if not args.no_autodel:
        print("\n### The window's unattended scan+delete of %s\n" % tree)
        p = subprocess.run([sys.executable, os.path.join(HERE, "autodel_bench.py"), "--build",
                            build, "--tree", tree, "--runs", str(max(3, args.runs // 2))])
        verdicts.append(p.returncode == 0)
    print("\nall targets met" if all(verdicts) else "\nsome targets NOT met")
    return 0 if all(verdicts) else 1


if __name__ == "__main__":
    sys.exit(main())
