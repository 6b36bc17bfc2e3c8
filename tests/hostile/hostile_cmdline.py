#!/usr/bin/env python3
"""Starts the window program with hostile command lines and checks what it
deleted.

    hostile_cmdline.py --build-dir B --case NAME [--method plain|trash]
    hostile_cmdline.py --list

The drive C: is a small tree that sits three folders deep in the test's
temporary folder; every folder above it holds canary files named like
matches, and so does the program's working directory. Whatever the
arguments say ("..", roots, endless pattern lists, bytes that are no UTF-8),
the canaries above the drive must survive, and inside it only the expected
files may go.

Exit status: 0 pass, 1 fail (also when the program is not built).
"""

import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_hostile_tree as gen  # noqa: E402
import hostile_run  # noqa: E402
import manifest  # noqa: E402

DRIVE = "up1/up2/up3/c"
# What a scan with the default patterns and options removes from the tree.
DEFAULT_SET = ["a.tmp", "~b.doc", "sub/b.bak", "sub/x.tmp/in.tmp"]
ROOT_FILES = ["a.tmp", "~b.doc", "keep.txt", "bad\udcff.txt", ".hidden.tmp"]


def build_tree(top):
    t = gen.Tree(top)
    for d in ("", "up1/", "up1/up2/", "up1/up2/up3/", "cwd/"):
        t.file(d + "canary.tmp", b"canary")
        t.file(d + "canary.txt", b"canary")
    c = DRIVE + "/"
    t.file(c + "a.tmp")
    t.file(c + "~b.doc")
    t.file(c + "keep.txt")
    t.file(c + os.fsdecode(b"bad\xff.txt"))
    t.file(c + ".hidden.tmp")
    t.file(c + "sub/b.bak")
    t.file(c + "sub/keep.doc")
    t.file(c + "sub/x.tmp/in.tmp")
    t.file(c + "sub/empty.tmp", b"")


def in_drive(paths):
    """Paths below the drive; one starting with "/" is below the top folder."""
    return [p[1:] if p.startswith("/") else DRIVE + "/" + p for p in paths]


def many(fmt, count):
    return ",".join(fmt % i for i in range(count))


# name -> (arguments after the program path, must go, may go)
CASES = {
    # Far beyond the 256 characters of the original buffer: no such folder.
    "long_mask": (["\\" + "x" * 5000, "-autodel"], [], []),
    "long_mask_with_dots": (["\\" + "\\".join([".."] * 2000), "-autodel"], [], DEFAULT_SET),
    # Climbing out through the mask never gets above the drive's root.
    "mask_dots": (["\\..\\..\\..\\..", "-autodel"], [], DEFAULT_SET),
    "mask_drive_dots": (["c:\\..\\..\\..", "-autodel"], [], DEFAULT_SET),
    "empty_args": (["", "", "-autodel", ""], DEFAULT_SET, []),
    "mask_invalid_utf8": ([b"\\\xff\xfe", "-autodel"], [], []),
    "thousands_ignored": (["\\", "-autodel", "-ignore=" + many("c:\\p%d\\*.tmp", 5000)
                           + ",c:\\a.tmp"], [p for p in DEFAULT_SET if p != "a.tmp"], []),
    "thousands_forced": (["\\", "-autodel", "-delete=" + many("c:\\q%d\\x.bak", 3000)
                          + ",c:\\sub\\keep.doc"], DEFAULT_SET + ["sub/keep.doc"], []),
    "ignore_roots": (["\\", "-autodel", "-ignore=\\", "-ignore=c:\\", "-ignore=..",
                      "-ignore=\\\\", "-ignore="], DEFAULT_SET, []),
    # "c:\..\..\*" is c:\* : every entry of the root is protected, and a
    # folder protects all it holds, so nothing goes.
    "ignore_dots_star": (["\\", "-autodel", "-ignore=c:\\..\\..\\*"], [], []),
    "delete_roots": (["\\", "-autodel", "-delete=\\", "-delete=c:\\", "-delete=..",
                      "-delete=\\\\", "-delete=", "-delete=c:"], DEFAULT_SET, []),
    "delete_dots_star": (["\\", "-autodel", "-delete=c:\\..\\..\\*"], DEFAULT_SET, ROOT_FILES),
    "delete_dots_canary": (["\\", "-autodel", "-delete=c:\\..\\..\\..\\..\\canary.tmp",
                            "-delete=\\..\\..\\..\\canary.tmp"], DEFAULT_SET, []),
    # Relative to the working folder, whose parent holds a canary: that one
    # may go (it is what was named), the working folder's own never.
    "delete_relative_dots": (["\\", "-autodel", "-delete=..\\canary.tmp"], DEFAULT_SET,
                             ["/canary.tmp"]),
    "delete_invalid_utf8": (["\\", "-autodel", b"-delete=c:\\bad\xff.txt", b"-ignore=c:\\\xff*"],
                            DEFAULT_SET, ["bad\udcff.txt"]),
    "delete_quoted_blank": (["\\", "-autodel", '-delete="c:\\keep.txt c:\\sub\\keep.doc"'],
                            DEFAULT_SET, ["keep.txt", "sub/keep.doc"]),
}


def as_bytes(arg):
    return arg if isinstance(arg, bytes) else os.fsencode(arg)


def cli_arguments(argv):
    """The same request for purlox98-cli: the mask becomes --path on C:, the
    switches their long options, -autodel --purge --yes."""
    out = []
    for i, arg in enumerate(argv):
        raw = as_bytes(arg)
        low = raw.lower()
        if i == 0:
            out += [b"--path", (b"C:" + raw) if raw.startswith(b"\\") else raw]
        elif low == b"-autodel":
            out += [b"--purge", b"--yes"]
        elif low.startswith(b"-ignore="):
            out += [b"--ignore", raw[len(b"-ignore="):]]
        elif low.startswith(b"-delete="):
            out += [b"--delete", raw[len(b"-delete="):]]
        else:
            out.append(raw)
    return out


def run_case(args, name):
    binary = hostile_run.built_program(args.build_dir, hostile_run.PROGRAMS[args.program])
    if binary is None:
        return 1
    argv, must, may = CASES[name]
    if args.program == "cli":
        # The tool has options of its own and may refuse what the window
        # takes: it must give a clear status, and delete nothing it was not
        # asked to.
        argv, must, may = cli_arguments(argv), [], must + may
    top = tempfile.mkdtemp(prefix="hostile-cmdline-")
    try:
        build_tree(top)
        home = os.path.join(top, "home")
        os.makedirs(os.path.join(home, ".local", "share"))
        os.makedirs(os.path.join(home, ".config"))
        box = type("Box", (), {})()
        box.root, box.home = top, home
        box.data = os.path.join(home, ".local", "share")
        box.config = os.path.join(home, ".config")
        box.hive = os.path.join(home, "hive.reg")
        box.expected = {"delete": in_drive(must), "may": in_drive(may), "groups": []}
        hostile_run.Sandbox.write_hive(box, hostile_run.settings_for(7, False, args.method))
        env = hostile_run.Sandbox.env(box)
        env["PURLOX_DRIVES"] = "C=%s/%s" % (top, DRIVE)

        def snapshot():
            return {k: v for k, v in manifest.record(top).items()
                    if not k.startswith("home")}

        before = snapshot()
        done = subprocess.run([os.fsencode(binary)] + [as_bytes(a) for a in argv], env=env,
                              cwd=os.path.join(top, "cwd"), capture_output=True,
                              timeout=args.timeout, stdin=subprocess.DEVNULL)
        after = snapshot()
        problems = hostile_run.check(box, before, after, args.method)
        # The working directory's files are the user's to name: "may" at most,
        # and only with a bare "-delete=" pattern, which no case here uses.
        allowed = (0, 1, 2) if args.program == "cli" else (0,)
        if done.returncode not in allowed:
            problems.append("exit status %d" % done.returncode)
        print("%s: %d must go, exit %d" % (name, len(must), done.returncode))
        if problems:
            sys.stdout.write(done.stderr.decode(errors="replace")[-3000:])
            for p in problems:
                print("FAIL:", p)
            return 1
        return 0
    finally:
        gen.cleanup(top)


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir")
    ap.add_argument("--case", choices=sorted(CASES))
    ap.add_argument("--method", choices=("plain", "trash"), default="plain")
    ap.add_argument("--program", choices=("gui", "cli"), default="gui")
    ap.add_argument("--timeout", type=float, default=120)
    ap.add_argument("--list", action="store_true")
    args = ap.parse_args(argv[1:])
    if args.list:
        print("\n".join(sorted(CASES)))
        return 0
    return run_case(args, args.case)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
