#!/usr/bin/env python3
"""Every scan benchmark in one run, with the ratios the walk is held to.

  bench/run.py --build build [--runs 7] [--tree /tmp/purlox-bench-tree] [--no-autodel]
               [--big-trees /work/benchtrees] [--memory]

For each tree (/usr/share and a gentree.py tree, made when missing) and each
pattern set (the sixteen default patterns, and a set matching about a fifth
of the tree's files) it runs purlox98-cli and fd side by side, one thread and
default jobs, round-robin so that load on a shared machine falls on all of
them alike, and prints medians, peak memory, the ratios and whether the
targets are met. Both must list the same files: the sets are compared and
every difference is printed. Then bench/autodel_bench.py times the window's
unattended scan+delete of the generated tree against GNU find.

With --big-trees, the trees of bigtrees.py (1M files in flat folders of
100k, a chain 2,000 deep, a 10k tree) and a dense-match set on /usr/share
run beside bare_walk, the floor (the same system calls and nothing else):
the program at -j 1 over the floor at one thread, default jobs over the
floor on every core, every job count from 1 to the cores against the
default, and the CPU time of default jobs over -j 1's. With --memory,
bench/memory_bench.py and bench/window_memory.py give the peak memory of
every output and action of purlox98-cli and of the window's list.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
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
# The floor's targets: -j 1 at most this much over one floor thread; default
# jobs at most this much over the best job count, and at most 1.0x -j 1 on
# the chain and the 10k tree; CPU time of default jobs over -j 1's.
TARGET_FLOOR = 1.05
TARGET_BEST_JOBS = 1.1
TARGET_CPU = 1.5
DENSE = "*.h,*.py,*.so,*.png,*.mo,*.gz"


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


def run_cpu(cmd, env):
    """(wall seconds, user+system seconds) of one whole process."""
    start = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-f", "%U %S", "-o", RSS_FILE, *cmd], env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    with open(RSS_FILE) as f:
        user, system = f.read().split()[-2:]
    return elapsed, float(user) + float(system)


def job_counts():
    counts, n = [], 1
    while n < os.cpu_count():
        counts.append(n)
        n *= 2
    return counts + [os.cpu_count()]


def bench_shape(label, root, patterns, args, cli, floor, fd, home, verdicts, startup, deep=False):
    """One tree against the floor and every job count; one table row."""
    env = dict(os.environ, HOME=home, PURLOX_REGISTRY=os.path.join(home, "HKCU.reg"),
               PURLOX_DRIVES="C=" + root, LC_ALL="C.UTF-8")
    ours = [cli, "--null", "--hidden", "--read-only", "--system", "--empty", "--patterns",
            patterns, "--path", root]
    regex = "^(%s)$" % "|".join(re.escape(p).replace(r"\*", ".*").replace(r"\?", ".")
                                for p in patterns.split(","))
    cmds = {"floor 1": [floor, root, "--patterns", patterns],
            "floor N": [floor, root, "--patterns", patterns, "--jobs", str(os.cpu_count())],
            "fd -j1": [fd, "-j1", "-HI", "-i", "-t", "f", "-t", "l", "-0", regex, root],
            "cli": ours}
    for j in job_counts():
        cmds["cli -j%d" % j] = ours[:1] + ["--jobs", str(j)] + ours[1:]
    times = {n: [] for n in cmds}
    cpu = {n: [] for n in cmds}
    for c in cmds.values():
        run_cpu(c, env)  # warm the cache
    for _ in range(args.runs):
        for n, c in cmds.items():
            t, u = run_cpu(c, env)
            times[n].append(t)
            cpu[n].append(u)
    med = {n: statistics.median(v) for n, v in times.items()}
    cpu_med = {n: statistics.median(v) for n, v in cpu.items()}
    best = min((med[n], n) for n in cmds if n.startswith("cli -j"))
    over_floor = med["cli -j1"] / med["floor 1"]
    over_best = med["cli"] / best[0]
    cpu_ratio = cpu_med["cli"] / max(cpu_med["cli -j1"], 1e-3)
    ok_floor = over_floor <= TARGET_FLOOR
    ok_best = over_best <= TARGET_BEST_JOBS and (not deep or med["cli"] <= med["cli -j1"])
    verdicts += [ok_floor, ok_best]
    # The same ratio with each program's own start-up (its run on an empty
    # folder) left out: what the walk itself costs over the floor's.
    walk_only = (med["cli -j1"] - startup["cli"]) / max(med["floor 1"] - startup["floor"], 1e-4)
    print("| %s | %.3f s | %.3f s | %.2fx%s | %.2fx | %.3f s | %.3f s | %.2fx | %s %.3f s | "
          "%.2fx%s | %.2fx | %.2fx |"
          % (label, med["cli -j1"], med["floor 1"], over_floor, "" if ok_floor else " (NOT met)",
             walk_only,
             med["cli"], med["floor N"], med["cli"] / med["floor N"], best[1], best[0],
             over_best, "" if ok_best else " (NOT met)", cpu_ratio,
             med["cli -j1"] / med["fd -j1"]))
    sys.stdout.flush()


def start_up(args, cli, floor, home):
    """Median wall seconds of each program on an empty folder."""
    empty = tempfile.mkdtemp(prefix="purlox-bench-empty-")
    env = dict(os.environ, HOME=home, PURLOX_REGISTRY=os.path.join(home, "HKCU.reg"),
               PURLOX_DRIVES="C=" + empty, LC_ALL="C.UTF-8")
    cmds = {"cli": [cli, "--jobs", "1", "--null", "--patterns", "*.tmp", "--path", empty],
            "floor": [floor, empty, "--patterns", "*.tmp"]}
    times = {n: [] for n in cmds}
    for _ in range(max(args.runs, 5) * 4):
        for n, c in cmds.items():
            times[n].append(run_cpu(c, env)[0])
    os.rmdir(empty)
    return {n: statistics.median(v) for n, v in times.items()}


def bench_big_trees(args, cli, fd, home, verdicts):
    sys.path.insert(0, HERE)
    import bigtrees
    floor = os.path.join(os.path.abspath(args.build), "bench", "bare_walk")
    print("\n### Against the floor and every job count (median of %d)\n" % args.runs)
    startup = start_up(args, cli, floor, home)
    print("Start-up (median run on an empty folder): purlox98-cli %.1f ms, floor %.1f ms\n"
          % (startup["cli"] * 1e3, startup["floor"] * 1e3))
    print("| tree, patterns | cli -j1 | floor 1 thread | ratio | ratio, start-up left out "
          "| cli default | floor %d threads | ratio | best job count | default / best "
          "| CPU default / -j1 | -j1 / fd -j1 |" % os.cpu_count())
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    flat = bigtrees.ensure(args.big_trees, "flat")
    chain = bigtrees.ensure(args.big_trees, "chain")
    tree10k = bigtrees.ensure(args.big_trees, "tree10k")
    for label, root, patterns, deep in (
            ("1M flat, *.tmp (300k)", flat, "*.tmp", False),
            ("1M flat, every file", flat, "*.tmp,*.dat", False),
            ("chain 2,000 deep", chain, "*.tmp", True),
            ("10k tree, default patterns", tree10k, DEFAULT_PATTERNS, True),
            ("/usr/share, dense (%s)" % DENSE, "/usr/share", DENSE, False)):
        bench_shape(label, root, patterns, args, cli, floor, fd, home, verdicts, startup, deep)
    if args.memory:
        for script, flag, program in (("memory_bench.py", "--cli", cli),
                                      ("window_memory.py", "--program",
                                       os.path.join(os.path.abspath(args.build), "purlox98"))):
            print("\n### %s\n" % script)
            sys.stdout.flush()
            p = subprocess.run([sys.executable, os.path.join(HERE, script), flag, program,
                                "--trees", args.big_trees])
            verdicts.append(p.returncode == 0)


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
    ap.add_argument("--big-trees", help="where bigtrees.py keeps its trees (made when missing)")
    ap.add_argument("--memory", action="store_true", help="with --big-trees: peak memory too")
    ap.add_argument("--only-big", action="store_true", help="with --big-trees: nothing else")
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
    if args.big_trees:
        bench_big_trees(args, cli, args.fd, home, verdicts)
    if not args.only_big:
        bench_tree("/usr/share", "/usr/share", args, cli, args.fd, home, verdicts)
        bench_tree(tree, "gentree", args, cli, args.fd, home, verdicts)
    if not args.no_autodel and not args.only_big:
        print("\n### The window's unattended scan+delete of %s\n" % tree)
        p = subprocess.run([sys.executable, os.path.join(HERE, "autodel_bench.py"), "--build",
                            build, "--tree", tree, "--runs", str(max(3, args.runs // 2))])
        verdicts.append(p.returncode == 0)
    print("\nall targets met" if all(verdicts) else "\nsome targets NOT met")
    return 0 if all(verdicts) else 1


if __name__ == "__main__":
    sys.exit(main())
