#!/usr/bin/env python3
"""Kills a delete batch of 10,000 files (or an undo of one) at random
instants and checks that nothing is lost and no name the user never gave is
left once one more run has met the tree.

    kill_run.py --build-dir B --mode cli.purge|cli.trash|cli.undo|gui.purge [--rounds 20]
                [--fs bindfs]

Each round builds the tree afresh (10,000 *.tmp files in 100 folders, some
of them read-only, which the plain delete refuses, and a file that must
stay in each folder), starts the batch, kills it with SIGKILL at a random
instant within the time an unkilled batch takes, then lists the tree once
with purlox98-cli. After that every matching file must be at its name, in
the trash with its record, or gone by the purge it was confirmed for; a
read-only one must be at its name (the plain delete refuses it); every
other file must be as it was; no entry of a name the tree never had may
be left, nor a trash record without its file once one more trash run has
opened that trash. In cli.trash mode an undo of the killed run then brings
every file that went back to its name.

cli.undo trashes the tree whole, kills the undo of that run instead, and
runs the undo once more: every file must then be at its name, and the trash
empty.

--fs bindfs runs each round on a FUSE mirror of the tree (3,000 files; the
files go into the mirror's own trash), where RENAME_NOREPLACE is refused
and every move takes the file system's other routes. It needs root and
bindfs.
"""

import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fault_run  # noqa: E402

FOLDERS = 100
PER_FOLDER = 100
FUSE_FOLDERS = 30  # a FUSE mount is slower: 3,000 files a round there


def build(tree, folders):
    files = {}
    for f in range(folders):
        folder = os.path.join(tree, "d%03d" % f)
        os.makedirs(folder)
        for i in range(PER_FOLDER):
            rel = "d%03d/f%03d.tmp" % (f, i)
            files[rel] = rel.encode()
        files["d%03d/keep.txt" % f] = b"keep"
    for rel, data in files.items():
        with open(os.path.join(tree, rel), "wb") as fh:
            fh.write(data)
    read_only = {"d%03d/f000.tmp" % f for f in range(0, folders, 10)}
    for rel in read_only:
        os.chmod(os.path.join(tree, rel), 0o444)
    return files, read_only


def volume_trash(tree):
    return os.path.join(tree, ".Trash-%d" % os.geteuid())


def listing(tree):
    """The tree's files, but for the trash a FUSE mirror holds at its top."""
    trash = os.path.basename(volume_trash(tree))
    out = {}
    for name in os.listdir(tree):
        if name == trash:
            continue
        full = os.path.join(tree, name)
        if os.path.isdir(full) and not os.path.islink(full):
            out.update({os.path.join(name, rel): data
                        for rel, data in fault_run.rel_files(full).items()})
        else:
            with open(full, "rb") as f:
                out[name] = f.read()
    return out


def unmount(folder):
    if os.path.ismount(folder):
        subprocess.run(["umount", folder], check=False)
    if os.path.ismount(folder):
        subprocess.run(["umount", "-l", folder], check=False)


class Round:
    def __init__(self, build_dir, mode, fs):
        self.build_dir = build_dir
        self.mode = mode
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="kill-"))
        self.tree = os.path.join(self.root, "c")
        self.home = os.path.join(self.root, "home")
        self.data = os.path.join(self.home, ".local", "share")
        os.makedirs(self.data)
        self.undo = mode == "cli.undo"
        self.trashing = mode.endswith("trash") or self.undo
        # On a FUSE mirror the tree is made in the folder below it, then
        # shown through the mount.
        self.under = os.path.join(self.root, "under") if fs == "bindfs" else self.tree
        self.files, self.read_only = build(self.under, FUSE_FOLDERS if fs == "bindfs"
                                           else FOLDERS)
        if fs == "bindfs":
            os.makedirs(self.tree)
            subprocess.run(["bindfs", self.under, self.tree], check=True)
            deadline = time.monotonic() + 10
            while not os.path.ismount(self.tree) and time.monotonic() < deadline:
                time.sleep(0.01)
            if not os.path.ismount(self.tree):
                raise RuntimeError("bindfs did not mount %s" % self.tree)
        with open(os.path.join(self.home, "hive.reg"), "w", newline="") as fh:
            fh.write("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Norvale\\Purlox 98]\r\n"
                     '"UseRecycleBin"="%s"\r\n"IgnoreReadOnlyFiles"="0"\r\n'
                     % ("1" if self.trashing else "0"))

    def env(self):
        env = dict(os.environ)
        env.update({
            "QT_QPA_PLATFORM": "offscreen",
            "PURLOX_DRIVES": "C=%s" % self.tree,
            "PURLOX_REGISTRY": os.path.join(self.home, "hive.reg"),
            "HOME": self.home,
            "XDG_DATA_HOME": self.data,
            "XDG_STATE_HOME": os.path.join(self.home, ".local", "state"),
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "LC_ALL": "C.UTF-8",
        })
        return env

    def batch(self):
        if self.mode.startswith("gui"):
            return [os.path.join(self.build_dir, "purlox98"), "\\", "-autodel"]
        if self.undo:
            return [os.path.join(self.build_dir, "purlox98-cli"), "--undo", "--yes"]
        action = "--trash" if self.mode.endswith("trash") else "--purge"
        return [os.path.join(self.build_dir, "purlox98-cli"), action, "--yes", "--read-only",
                self.tree]

    def firsts(self):
        """A file the batch takes first (the window goes from the last row
        up, the command-line tool from the first; folders in order)."""
        last = max(self.files)
        return ("d000/f001.tmp", os.path.dirname(last) + "/f%03d.tmp" % (PER_FOLDER - 1))

    def deleting(self):
        """True once the batch has taken its first file (an undo: put back
        its first file)."""
        return any(os.path.exists(os.path.join(self.tree, rel)) == self.undo
                   for rel in self.firsts())

    def run(self, kill_after):
        """Runs the batch; kill_after counts from its first file. Returns
        the time from the first file to the end. An undo round trashes the
        tree first, whole."""
        if self.undo:
            self.cli("--trash", "--yes", "--read-only", self.tree)
        self.batch_err = os.path.join(self.root, "batch.err")
        with open(self.batch_err, "wb") as err:
            p = subprocess.Popen(self.batch(), env=self.env(), cwd=self.home,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=err)
        deadline = time.monotonic() + 300
        while p.poll() is None and not self.deleting() and time.monotonic() < deadline:
            time.sleep(0.0005)
        started = time.monotonic()
        if kill_after is None:
            p.wait(timeout=300)
            return time.monotonic() - started
        try:
            p.wait(timeout=kill_after)
        except subprocess.TimeoutExpired:
            p.send_signal(signal.SIGKILL)
            p.wait()
        return time.monotonic() - started

    def cli(self, *args):
        """Runs purlox98-cli; its stderr is kept for the report of a round
        that fails."""
        done = subprocess.run([os.path.join(self.build_dir, "purlox98-cli")] + list(args),
                              env=self.env(), cwd=self.home, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=300)
        self.said = getattr(self, "said", "") + "%s: exit %d: %s\n" % (
            " ".join(args[:2]), done.returncode, done.stderr.decode(errors="replace")[-300:])

    def meet(self):
        """One more run over the tree: a listing by purlox98-cli; in trash
        mode then one more trash run (of a file of its own) into the same
        trash; in undo mode the undo once more."""
        if self.undo:
            self.cli("--undo", "--yes")
            return
        self.cli("--read-only", self.tree)
        if self.mode.endswith("trash"):
            later = os.path.join(self.tree, "later")
            os.makedirs(later)
            with open(os.path.join(later, "later.tmp"), "wb") as fh:
                fh.write(b"later")
            self.cli("--trash", "--yes", later)

    def trashes(self):
        return [os.path.join(self.data, "Trash"), volume_trash(self.tree)]

    def records_without_files(self):
        """Records in the trash whose file is not there."""
        out = []
        for trash in self.trashes():
            infos = os.listdir(os.path.join(trash, "info")) if os.path.isdir(trash) else []
            files = set(os.listdir(os.path.join(trash, "files"))) if infos else set()
            out += sorted(i for i in infos if i.endswith(".trashinfo") and i[:-10] not in files)
        return out

    def trashed(self):
        """Files in the trash with their records (by path in the tree), and
        those without."""
        with_record, without = {}, []
        for trash in self.trashes():
            w, o = fault_run.trashed(self, trash)
            with_record.update(w)
            without += o
        return with_record, without

    def trash_left(self):
        """Whatever is still in a trash (an undo round must leave none)."""
        return ["%s/%s/%s" % (trash, sub, name) for trash in self.trashes()
                for sub in ("files", "info") if os.path.isdir(os.path.join(trash, sub))
                for name in os.listdir(os.path.join(trash, sub))]

    def undo_killed(self):
        """The trash round's last step: the killed run (the first) is undone;
        every file it took must be back at its name, the trash holding no
        file of the tree."""
        self.cli("--undo", "1", "--yes")
        after = listing(self.tree)
        in_trash, _ = self.trashed()
        problems = ["not put back by the undo: %s" % rel for rel in sorted(in_trash)
                    if rel in self.files]
        problems += ["lost after the undo: %s" % rel for rel, data in sorted(self.files.items())
                     if after.get(rel) != data]
        return problems

    def private_names(self):
        """Entries the kill left under a name the tree never had."""
        return len(set(listing(self.tree)) - set(self.files))

    def problems(self):
        after = listing(self.tree)
        in_trash, orphans = self.trashed() if self.trashing else ({}, [])
        problems = ["in the trash without its record: %s" % o for o in orphans]
        if self.undo:
            problems += ["left in the trash: %s" % t for t in self.trash_left()]
        problems += ["a record without its file: %s" % r for r in self.records_without_files()]
        for rel in sorted(set(after) - set(self.files)):
            problems.append("a name the user never gave: %s" % rel)
        for rel, data in self.files.items():
            if after.get(rel) == data:
                continue
            if rel in self.read_only and not self.trashing:
                problems.append("a read-only file the plain delete refuses is gone: %s" % rel)
            elif not rel.endswith(".tmp"):
                problems.append("a file that must stay is gone or changed: %s" % rel)
            elif self.undo:
                problems.append("not back at its name: %s" % rel)
            elif self.mode.endswith("trash") and in_trash.get(rel) != data:
                problems.append("neither at its name nor in the trash: %s" % rel)
            elif self.mode.endswith("purge") and rel in after:
                problems.append("changed: %s" % rel)
        return problems

    def not_done(self):
        """What an unkilled batch left undone: a trash run every match (the
        read-only ones too), an undo every file of the trash."""
        if not self.mode.endswith("trash"):
            return []
        in_trash, _ = self.trashed()
        return ["not in the trash after a whole run: %s" % rel for rel in sorted(self.files)
                if rel.endswith(".tmp") and rel not in in_trash]

    def cleanup(self):
        if self.under != self.tree:
            unmount(self.tree)
        shutil.rmtree(self.root, ignore_errors=True)


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", required=True)
    ap.add_argument("--mode", required=True,
                    choices=["cli.purge", "cli.trash", "cli.undo", "gui.purge"])
    ap.add_argument("--fs", choices=["bindfs"])
    ap.add_argument("--rounds", type=int, default=20)
    ap.add_argument("--seed", type=int, default=21)
    args = ap.parse_args(argv[1:])
    args.build_dir = os.path.abspath(args.build_dir)
    rng = random.Random(args.seed)
    # How long a whole batch takes here, from its first file: the kills fall
    # within it.
    if args.fs == "bindfs" and (os.geteuid() != 0 or not shutil.which("bindfs")):
        print("FAIL: --fs bindfs needs root and bindfs (scripts/install-deps.sh installs it)")
        return 1
    whole = Round(args.build_dir, args.mode, args.fs)
    try:
        span = whole.run(None)
        bad = whole.problems() + whole.not_done()
        with open(whole.batch_err, "rb") as err:
            stderr_of_whole = err.read().decode(errors="replace")
    finally:
        whole.cleanup()
    if bad:
        print("FAIL: an unkilled batch:", bad[:5], "stderr:", stderr_of_whole[-2000:])
        return 1
    failures = 0
    met = 0  # rounds whose kill left a file under a private name
    for n in range(args.rounds):
        r = Round(args.build_dir, args.mode, args.fs)
        try:
            at = rng.uniform(0.0, 0.9) * span
            r.run(at)
            left = r.private_names()
            met += bool(left)
            r.meet()
            problems = r.problems()
            if args.mode == "cli.trash":
                problems += r.undo_killed()
            print("round %d: killed %.3f s into a batch of %.3f s, %d under a private name: %s" %
                  (n + 1, at, span, left, "ok" if not problems else "%d problems" % len(problems)))
            for p in problems[:5]:
                print("  FAIL:", p)
            if problems and r.under != r.tree:
                real = sum(1 for _, _, names in os.walk(r.under) for n in names
                           if n.endswith(".tmp"))
                print("  *.tmp files in the folder below the mirror: %d of %d" %
                      (real, sum(rel.endswith(".tmp") for rel in r.files)))
            if problems:
                print("  the runs after the kill said:\n" + r.said[-3000:])
            failures += bool(problems)
        finally:
            r.cleanup()
    print("%d of %d kills left files under a private name" % (met, args.rounds))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
