#!/usr/bin/env python3
"""Builds hostile folder trees and says which of their files a clean-up run
must remove.

    gen_hostile_tree.py <root> <case> [--attr-mask N] [--keep-zero]
                        [--method plain|trash] [--patterns TEXT]

Lays out
    <root>/c/        the tree (the test maps drive C: here)
    <root>/outside/  precious files and folders the tree's links point at
    <root>/expected.json
and cleans nothing up: mounts made for the case are listed in expected.json
under "mounts" so the caller can unmount them (deepest first).

expected.json holds paths relative to <root> (bytes decoded with
surrogateescape, so every name survives):
    delete  entries that must be gone after the run
    may     entries that may go or stay (names that differ only in letter
            case, which a case-insensitive list holds once)
    groups  lists of "may" entries of which at least one must go
Everything else below <root>/c and <root>/outside must be left as it was.

The expectation is worked out by walking the finished tree the way the
program is meant to: entries are taken with lstat (links are entries of their
own and never followed), every folder is entered, hidden ones included, but
never one on another file system than the root's; a file is listed when its
name matches a pattern and none of its attributes is ignored (1 read-only =
no write bit for anyone, 2 hidden = name starts with ".", 4 system = device,
FIFO or socket), and zero-length files are left out unless --keep-zero.
A listed file counts as deletable unless it sits on a read-only mount, is
immutable, lies in a folder we may not write, or (plain delete only) is
read-only.
"""

import argparse
import fcntl
import functools
import json
import os
import re
import socket
import stat
import struct
import subprocess
import sys

DEFAULT_PATTERNS = ("*.tmp,~*.*,*.~*,*.?~?,*.aps,*.bak,*.bk?,*.bsc,*.dmp,*.ilk,"
                    "*.pch,*.rws,*.sbr,backup*.wbk,*.$$$,*.ncb")
GIB = 1 << 30
IS_ROOT = os.geteuid() == 0


class CannotBuild(Exception):
    """The tree cannot be made as its case says here: the run fails."""


# --- wildcard matching, the Windows way ------------------------------------

# The pattern is rewritten first: "*.*" and "*.*." are "*"; a "*" before "."
# is DOS_STAR, every "?" DOS_QM, a "." before "*" or "?" DOS_DOT, and a final
# "." goes. Then, case ignored: "*" any run; DOS_STAR any run up to and
# including the last "." of what is left (to the end when nothing left holds
# one); DOS_QM one character that is not a ".", or nothing at a "." or the
# end; DOS_DOT a ".", or nothing at the end; the rest itself.
_DOS_STAR = r"(?:(?=[^.]*\Z).*|.*(?=.*\.)|.*\.(?=[^.]*\Z))"
_DOS_QM = r"(?:[^.]|(?=\.|\Z))"
_DOS_DOT = r"(?:\.|\Z)"


def pattern_regex(p):
    """The regex of one non-empty pattern (bench/gentree.py uses it too)."""
    if p in ("*.*", "*.*."):
        return ".*"
    out = []
    for i, ch in enumerate(p):
        nxt = p[i + 1] if i + 1 < len(p) else ""
        if ch == "*":
            out.append(_DOS_STAR if nxt == "." else ".*")
        elif ch == "?":
            out.append(_DOS_QM)
        elif ch == "." and not nxt:
            pass
        elif ch == "." and nxt in "*?":
            out.append(_DOS_DOT)
        else:
            out.append(re.escape(ch))
    return "".join(out)


def wildcard_match(pattern, name):
    return bool(pattern) and bool(
        re.fullmatch(pattern_regex(pattern), name, re.IGNORECASE | re.DOTALL))


@functools.lru_cache(maxsize=None)
def list_regex(patterns):
    """One regex for a whole pattern list, the same rules as wildcard_match."""
    alternatives = [pattern_regex(p) for p in patterns if p]
    if not alternatives:
        return None
    return re.compile("|".join("(?:%s)" % a for a in alternatives), re.IGNORECASE | re.DOTALL)


def matches_any(patterns, name):
    # Names come decoded with surrogateescape: every byte outside a
    # well-formed UTF-8 sequence is one character. A leading byte order mark
    # is not read as one.
    if name.startswith("\ufeff"):
        name = name[1:]
    rx = list_regex(tuple(patterns))
    return bool(rx and rx.fullmatch(name))


def split_patterns(text):
    return [p for p in re.split(r"[,\s]+", text) if p]


# --- building blocks --------------------------------------------------------

class Tree:
    """Helpers that create entries below <root>, by paths relative to it."""

    def __init__(self, root):
        self.root = os.path.abspath(root)
        self.mounts = []
        self.immutable = []
        self.optional = []
        self.aliases = {}

    def maybe(self, rel, alias_of=None):
        """Marks an entry whose removal is allowed but not required; an alias
        is the same file seen under another path (through a bind mount)."""
        self.optional.append(rel)
        if alias_of:
            self.aliases[rel] = alias_of

    def p(self, rel):
        return os.path.join(os.fsencode(self.root), os.fsencode(rel))

    def dir(self, rel, mode=None):
        os.makedirs(self.p(rel), exist_ok=True)
        if mode is not None:
            os.chmod(self.p(rel), mode)

    def file(self, rel, data=b"x", mode=None):
        path = self.p(rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        if mode is not None:
            os.chmod(path, mode)

    def sparse(self, rel, size, head=b"", tail=b""):
        with open(self.p(rel), "wb") as f:
            f.write(head)
            f.truncate(size)
            if tail:
                f.seek(size - len(tail))
                f.write(tail)

    def link(self, rel, target):
        os.symlink(os.fsencode(target), self.p(rel))

    def fifo(self, rel):
        os.mkfifo(self.p(rel))

    def sock(self, rel):
        # A socket path is limited to ~108 bytes: bind by a relative name.
        path = self.p(rel)
        here = os.getcwd()
        os.chdir(os.path.dirname(path))
        try:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.bind(os.path.basename(path))
            s.close()
        finally:
            os.chdir(here)

    # A tree that lacks a device, a mount or an immutable file would test
    # less than its case says and still pass, so each of them is made or the
    # case fails (the hostile runs need root).
    def node(self, rel, kind, major, minor):
        if not IS_ROOT:
            raise CannotBuild("a device node needs root: %s" % rel)
        os.mknod(self.p(rel), kind | 0o644, os.makedev(major, minor))

    def mount(self, rel, args):
        if not IS_ROOT:
            raise CannotBuild("a mount needs root: %s" % rel)
        self.dir(rel)
        self.run_or_fail(["mount"] + args + [self.p(rel)])
        self.mounts.append(rel)

    def make_immutable(self, rel):
        self.run_or_fail(["chattr", "+i", self.p(rel)])
        self.immutable.append(rel)

    @staticmethod
    def run_or_fail(argv):
        done = subprocess.run(argv, capture_output=True)
        if done.returncode != 0:
            raise CannotBuild("%s: %s" % (" ".join(argv), done.stderr.decode(errors="replace")))


# --- the cases --------------------------------------------------------------

def case_names(t):
    d = "c/names/"
    # A backslash in a name must not turn into a folder separator: the
    # read-only twin it would reach is never listed, so it must survive.
    t.file(d + "back\\slash.tmp")
    t.file(d + "back/slash.tmp", mode=0o444)
    # Wildcard characters in a name are plain characters.
    t.file(d + "*.tmp")
    t.file(d + "keep.tmp", mode=0o444)
    t.file(d + "q?.tmp")
    t.file(d + "qq.tmp", mode=0o444)
    for name in ('say"hi".tmp', "a,b.tmp", "new\nline.tmp", "  lead.tmp", "tab\tx.bak",
                 "semi;colon.tmp", "per%cent.tmp", "hash#.tmp", "dollar.$$$", "~x",
                 "UPPER.TMP", "\u65e5\u672c\u8a9e.tmp", "\U0001F600.bak", "-autodel.tmp",
                 "c:\\..\\x.tmp", "a" * 251 + ".tmp", "\u00e9" * 125 + "x.tmp"):
        t.file(d + name)
    t.file(os.fsdecode(b"c/names/bad\xff\xfe.tmp"))
    t.file(os.fsdecode(b"c/names/\xc3.bak"))
    for name in ("trail.tmp ", "keep.txt", "x.bakup", "tmp", ".tmp.txt", "a" * 251 + ".txt"):
        t.file(d + name)
    # Names at the edges of the wildcard rules.
    for name in ("~", "\r.tmp", "   ", "..tmp", "a.TMP.bak", "x.tmp.", "tmp.", "*", "?", "*.",
                 "~.", ".~x", "x.~", "x.a~b", "x.a~", "backup.wbk", "BACKUPx.WBK", "x.$$$.txt"):
        t.file(d + "edge/" + name)


def case_case(t):
    d = "c/case/"
    t.file(d + "Mixed.TMP")
    t.file(d + "mixed.tmp", mode=0o444)      # the lower-cased spelling: never listed
    t.file(d + "lower.bak")
    t.file(d + "LOWER.BAK")                 # one list entry for the two
    t.file(d + "caf\u00e9.tmp")               # NFC
    t.file(d + "cafe\u0301.tmp", mode=0o444)  # NFD twin, read-only
    t.file(d + "re\u0301sume\u0301.bak")       # NFD
    t.file(d + "r\u00e9sum\u00e9.bak")        # NFC: a different name
    t.file(d + "Dir/x.tmp")
    t.file(d + "dir/x.tmp")
    t.file(d + "DIR/keep.txt")


def case_links(t):
    t.file("outside/precious.tmp", b"precious")
    t.file("outside/precious_dir/inner.tmp", b"inner")
    t.file("outside/precious_dir/inner.bak", b"inner")
    t.file("outside/ro.txt", b"ro", mode=0o444)
    d = "c/links/"
    t.dir(d)
    outside = os.path.join(t.root, "outside")
    t.link(d + "file.tmp", "../../outside/precious.tmp")
    t.link(d + "abs.tmp", outside + "/precious.tmp")
    t.link(d + "dirlink.tmp", outside + "/precious_dir")
    t.link(d + "descend", outside + "/precious_dir")
    t.link(d + "ro.bak", outside + "/ro.txt")
    t.file(d + "target.txt", b"inside")
    t.link(d + "inside.bak", "target.txt")
    t.file(d + "sub/deep.tmp", b"deep")
    t.link(d + "subdir.tmp", "sub")
    t.link(d + "dangling.tmp", "no/such/file")
    t.link(d + "loop1.tmp", "loop2.tmp")
    t.link(d + "loop2.tmp", "loop1.tmp")
    t.link(d + "self.tmp", "self.tmp")
    t.link(d + ".hidden.tmp", "target.txt")
    t.link(d + "up", "..")
    t.link(d + "dot", ".")
    t.link(d + "slash", "/")


def case_special(t):
    d = "c/special/"
    t.dir(d)
    t.fifo(d + "fifo.tmp")
    t.sock(d + "sock.tmp")
    t.node(d + "null.tmp", stat.S_IFCHR, 1, 3)
    t.node(d + "loop.bak", stat.S_IFBLK, 7, 0)
    t.file(d + "plain.tmp")
    t.fifo(d + "pipe.txt")


def case_deep(t):
    seg = "d" * 250
    rel = "c/deep"
    t.dir(rel)
    fd = os.open(t.p(rel), os.O_RDONLY | os.O_DIRECTORY)
    try:
        for level in range(20):
            os.mkdir(seg, dir_fd=fd)
            nfd = os.open(seg, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = nfd
            if level in (3, 16, 19):
                for name, data in (("a.tmp", b"a"), ("keep.txt", b"k")):
                    f = os.open(name, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
                    os.write(f, data)
                    os.close(f)
    finally:
        os.close(fd)


def case_sparse(t):
    d = "c/sparse/"
    t.dir(d)
    t.sparse(d + "four.tmp", 4 * GIB)              # a 32-bit size reads as 0
    t.sparse(d + "neg.bak", 2 * GIB, tail=b"z")    # a signed 32-bit size is negative
    t.sparse(d + "five.tmp", 5 * GIB + 1, head=b"head", tail=b"tail")
    t.sparse(d + "keep.txt", 4 * GIB + 7, tail=b"k")


def case_big(t):
    d = t.p("c/big")
    os.makedirs(d)
    fd = os.open(d, os.O_RDONLY | os.O_DIRECTORY)
    try:
        # One in ten matches (and needs a byte, or it would be ignored as
        # empty); the rest are made with a single call each.
        for i in range(100000):
            if i % 10:
                os.mknod("f%06d.txt" % i, stat.S_IFREG | 0o644, dir_fd=fd)
                continue
            f = os.open("f%06d.tmp" % i, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
            os.write(f, b"b")
            os.close(f)
    finally:
        os.close(fd)


def case_mounts(t):
    t.file("c/mounts/here.tmp")
    t.mount("c/mounts/tmpfs", ["-t", "tmpfs", "-o", "size=4m", "none"])
    t.file("c/mounts/tmpfs/other_fs.tmp")
    t.file("c/mounts/tmpfs/sub/deeper.bak")
    # A tmpfs outside, bind-mounted below the tree: another file system too.
    t.mount("outside/tmpsrc", ["-t", "tmpfs", "-o", "size=4m", "none"])
    t.file("outside/tmpsrc/bound.tmp", b"bound")
    t.mount("c/mounts/bind_other", ["--bind", t.p("outside/tmpsrc")])
    # A bind mount of a folder of the same file system has the same device:
    # whether a walk enters it is not fixed, but nothing else may suffer.
    t.file("outside/samefs/same.tmp", b"same")
    t.mount("c/mounts/bind_same", ["--bind", t.p("outside/samefs")])
    t.maybe("c/mounts/bind_same/same.tmp")
    t.maybe("outside/samefs/same.tmp", alias_of="c/mounts/bind_same/same.tmp")


def case_stuck(t):
    """Listed files that cannot be removed: they must stay, and the run goes on."""
    d = "c/stuck/"
    t.file(d + "before.tmp")
    t.file(d + "immutable.tmp")
    t.make_immutable(d + "immutable.tmp")
    t.file(d + "nowrite/inside.tmp")
    t.dir(d + "nowrite", mode=0o555)
    t.file(d + "locked/inside.bak")
    t.dir(d + "locked", mode=0)
    t.file("outside/rosrc/frozen.tmp", b"frozen")
    t.mount("c/stuck/robind", ["--bind", t.p("outside/rosrc")])
    t.run_or_fail(["mount", "-o", "remount,ro,bind", t.p("c/stuck/robind")])
    t.file(d + "zz_after.tmp")


def case_attrs(t):
    d = "c/attrs/"
    t.file(d + ".hidden.tmp")
    t.file(d + "ro.tmp", mode=0o444)
    t.file(d + "ro_but_owner.tmp", mode=0o644)
    t.file(d + "other_w.tmp", mode=0o442)
    t.file(d + "empty.tmp", b"")
    t.file(d + ".hiddendir/in.tmp")
    t.file(d + "old.bak/inner.tmp")
    t.file(d + "x.tmp/keep.txt")
    t.dir(d + "empty.bak")
    t.file(d + "keep.txt")


CASES = {
    "names": case_names,
    "case": case_case,
    "links": case_links,
    "special": case_special,
    "deep": case_deep,
    "sparse": case_sparse,
    "big": case_big,
    "mounts": case_mounts,
    "stuck": case_stuck,
    "attrs": case_attrs,
}


# --- the expectation --------------------------------------------------------

FS_IOC_GETFLAGS = 0x80086601
FS_IMMUTABLE_FL = 0x10


def is_immutable(dir_fd, name):
    try:
        fd = os.open(name, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK, dir_fd=dir_fd)
    except OSError:
        return False
    try:
        flags = fcntl.ioctl(fd, FS_IOC_GETFLAGS, struct.pack("l", 0))
        return bool(struct.unpack("l", flags)[0] & FS_IMMUTABLE_FL)
    except OSError:
        return False
    finally:
        os.close(fd)


def attributes(name, st):
    bits = 0
    if stat.S_ISREG(st.st_mode) and not st.st_mode & 0o222:
        bits |= 1
    if name.startswith("."):
        bits |= 2
    if stat.S_ISFIFO(st.st_mode) or stat.S_ISSOCK(st.st_mode) or \
            stat.S_ISCHR(st.st_mode) or stat.S_ISBLK(st.st_mode):
        bits |= 4
    return bits


def listed(name, st, opts):
    if stat.S_ISDIR(st.st_mode):
        return False
    if not matches_any(opts.patterns, name):
        return False
    if attributes(name, st) & opts.attr_mask:
        return False
    return not (st.st_size == 0 and not opts.keep_zero)


def deletable(dir_fd, name, st, opts):
    if os.fstatvfs(dir_fd).f_flag & os.ST_RDONLY:
        return False
    if not IS_ROOT and not os.access(".", os.W_OK, dir_fd=dir_fd):
        return False
    if opts.method == "plain" and stat.S_ISREG(st.st_mode) and not st.st_mode & 0o222:
        return False
    return not is_immutable(dir_fd, name) if stat.S_ISREG(st.st_mode) else True


def expect(root, opts):
    """Walks <root>/c as the program should and returns the expectation."""
    delete, may, groups = [], [], []
    top = os.fsencode(os.path.join(root, "c"))
    fd = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
    device = os.fstat(fd).st_dev
    stack = [(fd, b"c")]
    while stack:
        fd, rel = stack.pop()
        found = []
        for bname in sorted(os.fsencode(n) for n in os.listdir(fd)):
            st = os.lstat(bname, dir_fd=fd)
            path = os.fsdecode(rel + b"/" + bname)
            if stat.S_ISDIR(st.st_mode):
                if st.st_dev == device:
                    try:
                        stack.append((os.open(bname, os.O_RDONLY | os.O_DIRECTORY
                                              | os.O_NOFOLLOW, dir_fd=fd), rel + b"/" + bname))
                    except OSError:
                        pass  # unreadable for us: the program cannot read it either
                continue
            name = os.fsdecode(bname)
            if listed(name, st, opts) and deletable(fd, bname, st, opts):
                # The walk, the plain delete and the trash go folder by folder
                # and reach any depth; the trash shortens a name too long to
                # carry ".trashinfo" and keeps the whole one in its record.
                found.append((name, path))
        by_key = {}
        for name, path in found:
            # Names that differ in letter case alone are one list entry.
            by_key.setdefault(name.casefold(), []).append(path)
        for members in by_key.values():
            if len(members) > 1:
                may.extend(members)
                groups.append(members)
            else:
                delete.append(members[0])
        os.close(fd)
    return {"delete": sorted(delete), "may": sorted(may), "groups": groups}


def cleanup(root):
    """Undoes what a case left that a plain recursive removal cannot."""
    try:
        with open(os.path.join(root, "mounts.json")) as f:
            made = json.load(f)
    except FileNotFoundError:
        made = {"mounts": [], "immutable": []}
    for rel in reversed(made["mounts"]):
        subprocess.run(["umount", "-l", os.path.join(root, rel)], capture_output=True)
    for rel in made["immutable"]:
        subprocess.run(["chattr", "-i", os.path.join(root, rel)], capture_output=True)
    subprocess.run(["find", root, "-type", "d", "!", "-perm", "-u+rwx", "-exec",
                    "chmod", "u+rwx", "{}", "+"], capture_output=True)
    subprocess.run(["rm", "-rf", root], capture_output=True)


def main(argv):
    if len(argv) == 3 and argv[1] == "--cleanup":
        cleanup(argv[2])
        return 0
    ap = argparse.ArgumentParser()
    ap.add_argument("root")
    ap.add_argument("case", choices=sorted(CASES))
    ap.add_argument("--attr-mask", type=int, default=7)
    ap.add_argument("--keep-zero", action="store_true")
    ap.add_argument("--method", choices=("plain", "trash"), default="plain")
    ap.add_argument("--patterns", default=DEFAULT_PATTERNS)
    opts = ap.parse_args(argv[1:])
    opts.patterns = split_patterns(opts.patterns)

    root = os.path.abspath(opts.root)
    tree = Tree(root)
    tree.dir("c")
    tree.dir("outside")
    try:
        CASES[opts.case](tree)
    finally:
        with open(os.path.join(root, "mounts.json"), "w") as f:
            json.dump({"mounts": tree.mounts, "immutable": tree.immutable}, f)
    result = expect(root, opts)
    for rel in tree.optional:
        if rel in result["delete"]:
            result["delete"].remove(rel)
        if rel not in result["may"]:
            result["may"].append(rel)
    result["aliases"] = tree.aliases
    result.update({"case": opts.case, "mounts": tree.mounts, "immutable": tree.immutable,
                   "root": root})
    with open(os.path.join(root, "expected.json"), "w", encoding="utf-8") as f:
        json.dump(result, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
