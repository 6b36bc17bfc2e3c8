#!/usr/bin/env python3
"""Runs one of the real programs over a hostile tree and checks what it left.

    hostile_run.py --build-dir B --program gui|cli --method plain|trash
                   --case NAME [--attr-mask N] [--keep-zero]

The program sees only the tree: drive C: is mapped onto it (PURLOX_DRIVES),
and its home, data, config folders and hive all lie in the test's temporary
folder. After the run exactly the expected files must be gone (or, with the
trash, sit in $XDG_DATA_HOME/Trash with a matching .trashinfo and their bytes
intact), and every other entry of the tree and of the precious folder beside
it must be as it was.

Exit status: 0 pass, 1 fail (also when the program is not built or the tree
cannot be made here: a run that tests less than it says never passes).
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_hostile_tree as gen  # noqa: E402
import manifest  # noqa: E402

PROGRAMS = {"gui": "purlox98", "cli": "purlox98-cli"}


def built_program(build_dir, name):
    """The program's path, or None (with the reason printed) when it is not
    there to run."""
    path = os.path.join(build_dir, name)
    if not os.access(path, os.X_OK):
        print("FAIL: %s is not built" % path)
        return None
    return path


class Sandbox:
    """A temporary folder holding the tree, the precious folder and a home."""

    def __init__(self, case, attr_mask, keep_zero, method):
        self.root = tempfile.mkdtemp(prefix="hostile-%s-" % case)
        self.home = os.path.join(self.root, "home")
        self.data = os.path.join(self.home, ".local", "share")
        self.config = os.path.join(self.home, ".config")
        self.hive = os.path.join(self.home, "hive.reg")
        for d in (self.data, self.config):
            os.makedirs(d)
        argv = ["gen", self.root, case, "--attr-mask", str(attr_mask), "--method", method]
        if keep_zero:
            argv.append("--keep-zero")
        try:
            self.status = gen.main(argv)
        except (OSError, gen.CannotBuild) as e:
            print("FAIL: cannot build this tree here: %s" % e)
            self.status = 1
            return
        with open(os.path.join(self.root, "expected.json"), encoding="utf-8") as f:
            self.expected = json.load(f)

    def write_hive(self, values):
        lines = ["REGEDIT4", "", "[HKEY_CURRENT_USER\\Software\\Norvale\\Purlox 98]"]
        lines += ['"%s"="%s"' % kv for kv in values.items()]
        with open(self.hive, "w", encoding="utf-8") as f:
            f.write("\r\n".join(lines) + "\r\n")

    def env(self):
        env = dict(os.environ)
        env.update({
            "QT_QPA_PLATFORM": "offscreen",
            "PURLOX_DRIVES": "C=%s/c" % self.root,
            "PURLOX_REGISTRY": self.hive,
            "HOME": self.home,
            "XDG_DATA_HOME": self.data,
            "XDG_CONFIG_HOME": self.config,
            "LC_ALL": "C.UTF-8",
        })
        return env

    def snapshot(self):
        snap = {}
        for top in ("c", "outside"):
            for rel, entry in manifest.record(os.path.join(self.root, top)).items():
                snap[top + "/" + rel] = entry
        return snap

    def break_trash(self, fault):
        """Makes the home trash unusable; returns False (with the reason
        printed) when that cannot be done here. The expectation becomes:
        nothing moves at all."""
        if fault == "file":
            with open(os.path.join(self.data, "Trash"), "w") as f:
                f.write("not a folder")
        elif fault == "otherfs":
            # The home trash lies on another file system than the tree, and
            # the tree's own file system has no usable trash either: the tree
            # moves onto a file system of its own whose trash folder is taken
            # by a plain file. Nothing may be copied across or deleted.
            if os.geteuid() != 0 or subprocess.run(
                    ["mount", "-t", "tmpfs", "-o", "size=1m", "none", self.data]).returncode:
                print("FAIL: cannot mount a file system for the trash here (needs root)")
                return False
            self.data_mounted = True
            tree = os.path.join(self.root, "c")
            made = tree + ".made"
            os.rename(tree, made)
            os.mkdir(tree)
            if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64m", "none", tree]).returncode:
                print("FAIL: cannot mount a file system for the tree here")
                return False
            self.tree_mounted = tree
            subprocess.run(["cp", "-a", made + "/.", tree], check=True)
            subprocess.run(["rm", "-rf", made], check=True)
            with open(os.path.join(tree, ".Trash-%d" % os.geteuid()), "w") as f:
                f.write("not a folder")
        self.expected = {"delete": [], "may": [], "groups": []}
        return True

    def cleanup(self):
        if getattr(self, "data_mounted", False):
            subprocess.run(["umount", "-l", self.data])
        if getattr(self, "tree_mounted", None):
            subprocess.run(["umount", "-l", self.tree_mounted])
        gen.cleanup(self.root)


def settings_for(attr_mask, keep_zero, method):
    return {
        "IgnoreReadOnlyFiles": "1" if attr_mask & 1 else "0",
        "IgnoreHiddenFiles": "1" if attr_mask & 2 else "0",
        "IgnoreSystemFiles": "1" if attr_mask & 4 else "0",
        "IgnoreZeroLengthFiles": "0" if keep_zero else "1",
        "UseRecycleBin": "1" if method == "trash" else "0",
    }


def command_for(program, binary, method):
    if program == "gui":
        return [binary, "\\", "-autodel"]
    return [binary, "--path", "C:\\", "--trash" if method == "trash" else "--purge", "--yes"]


def trashed_entries(box):
    """{original path relative to the sandbox: manifest entry of the trashed copy}."""
    trash = os.path.join(box.data, "Trash")
    info_dir, files_dir = os.path.join(trash, "info"), os.path.join(trash, "files")
    found, problems = {}, []
    if not os.path.isdir(info_dir):
        return found, problems
    stored = manifest.record(files_dir) if os.path.isdir(files_dir) else {}
    prefix = os.fsencode(box.root) + b"/"
    for info in sorted(os.listdir(info_dir)):
        if not info.endswith(".trashinfo"):
            continue
        name = info[:-len(".trashinfo")]
        with open(os.path.join(info_dir, info), "rb") as f:
            lines = f.read().split(b"\n")
        paths = [l[5:] for l in lines if l.startswith(b"Path=")]
        if len(paths) != 1:
            problems.append("trash info without one Path line: %r" % info)
            continue
        original = urllib.parse.unquote_to_bytes(paths[0].decode("ascii", "replace"))
        if not original.startswith(prefix):
            problems.append("trash info names a path outside the tree: %r" % original)
            continue
        if name not in stored:
            problems.append("trash info without its file: %r" % info)
            continue
        found[os.fsdecode(original[len(prefix):])] = stored[name]
    return found, problems


def check(box, before, after, method):
    """Returns a list of problems; empty means the run did exactly its job."""
    problems = []
    removed, added, changed = manifest.compare(before, after)
    exp = box.expected
    allowed = set(exp["delete"]) | set(exp["may"])
    gone = set(removed)
    for p in sorted(set(exp["delete"]) - gone):
        problems.append("not removed: %r" % p)
    for p in sorted(gone - allowed):
        problems.append("removed but must stay: %r (%s)" % (p, before[p]["type"]))
    for group in exp["groups"]:
        if not gone & set(group):
            problems.append("none of these removed: %r" % group)
    for p in added:
        problems.append("appeared: %r" % p)
    for p in changed:
        problems.append("changed: %r %r -> %r" % (p, before[p], after[p]))
    if method == "trash":
        trashed, trash_problems = trashed_entries(box)
        problems += trash_problems
        aliases = exp.get("aliases", {})
        for p in sorted(gone & allowed):
            if aliases.get(p) in trashed:
                continue
            if p not in trashed:
                problems.append("removed but not in the trash: %r" % p)
            elif trashed[p] != before[p]:
                problems.append("trashed copy differs: %r %r -> %r" % (p, before[p], trashed[p]))
        for p in sorted(set(trashed) - gone):
            problems.append("in the trash but still in place: %r" % p)
    return problems


def run(args):
    binary = built_program(args.build_dir, PROGRAMS[args.program])
    if binary is None:
        return 1
    box = Sandbox(args.case, args.attr_mask, args.keep_zero, args.method)
    try:
        if box.status != 0:
            return box.status
        if args.trash_fault and not box.break_trash(args.trash_fault):
            return 1
        box.write_hive(settings_for(args.attr_mask, args.keep_zero, args.method))
        before = box.snapshot()
        started = time.monotonic()
        done = subprocess.run(command_for(args.program, binary, args.method), env=box.env(),
                              cwd=box.home, capture_output=True, timeout=args.timeout,
                              stdin=subprocess.DEVNULL)
        took = time.monotonic() - started
        after = box.snapshot()
        problems = check(box, before, after, args.method)
        if args.trash_fault and done.returncode == 0:
            problems.append("every file stayed, yet the run reported success")
        if done.returncode not in (0, 1):
            problems.append("exit status %d" % done.returncode)
        elif args.program == "gui":
            # The unattended window run names each file it leaves on stderr
            # and then ends with 1; with nothing left it names none.
            reported = any(l.startswith(b"purlox98: could not ")
                           for l in done.stderr.split(b"\n"))
            if reported != (done.returncode == 1):
                problems.append("exit status %d with%s files named on stderr" %
                                (done.returncode, "" if reported else " no"))
        print("%s %s %s: %d expected, %.2f s" % (args.program, args.method, args.case,
                                                 len(box.expected["delete"]), took))
        if problems:
            sys.stdout.write(done.stdout.decode(errors="replace")[-4000:])
            sys.stdout.write(done.stderr.decode(errors="replace")[-4000:])
            for p in problems[:200]:
                print("FAIL:", p)
            return 1
        return 0
    finally:
        if not args.keep:
            box.cleanup()
        else:
            print("kept", box.root)


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", required=True)
    ap.add_argument("--program", choices=sorted(PROGRAMS), required=True)
    ap.add_argument("--method", choices=("plain", "trash"), required=True)
    ap.add_argument("--case", choices=sorted(gen.CASES), required=True)
    ap.add_argument("--attr-mask", type=int, default=7)
    ap.add_argument("--keep-zero", action="store_true")
    ap.add_argument("--trash-fault", choices=("file", "otherfs"),
                    help="make the home trash unusable: nothing may move")
    ap.add_argument("--timeout", type=float, default=120)
    ap.add_argument("--keep", action="store_true", help="leave the sandbox for a look")
    return run(ap.parse_args(argv[1:]))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
