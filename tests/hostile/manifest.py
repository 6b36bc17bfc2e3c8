#!/usr/bin/env python3
"""Records and compares the exact state of folder trees.

A manifest maps every path below a root (relative, as bytes decoded with
surrogateescape so any name survives JSON) to its type, size, mode, symlink
target and a content hash. Sparse files are hashed by their size, allocated
blocks and the first and last MiB, so a 4 GiB hole is never read. Folders
are walked through descriptors (openat), so paths longer than PATH_MAX are
recorded too; symbolic links are never followed, but mounts below the root
are entered (what lies on them must survive as well).

    manifest.py record <root> <out.json>
    manifest.py compare <before.json> <after.json>   (exit 1 on differences)
"""

import hashlib
import json
import os
import stat
import sys

MIB = 1 << 20

TYPE_CHARS = (
    (stat.S_ISDIR, "d"),
    (stat.S_ISREG, "f"),
    (stat.S_ISLNK, "l"),
    (stat.S_ISFIFO, "p"),
    (stat.S_ISSOCK, "s"),
    (stat.S_ISCHR, "c"),
    (stat.S_ISBLK, "b"),
)


def type_char(mode):
    for test, char in TYPE_CHARS:
        if test(mode):
            return char
    return "?"


def is_sparse(st):
    return st.st_blocks * 512 < st.st_size


def hash_fd(fd, st):
    h = hashlib.sha256()
    if is_sparse(st) and st.st_size > 2 * MIB:
        h.update(b"sparse:%d:%d:" % (st.st_size, st.st_blocks))
        h.update(os.pread(fd, MIB, 0))
        h.update(os.pread(fd, MIB, st.st_size - MIB))
        return h.hexdigest()
    while True:
        chunk = os.read(fd, 4 * MIB)
        if not chunk:
            break
        h.update(chunk)
    return h.hexdigest()


def hash_file(dir_fd, name, st):
    try:
        fd = os.open(name, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK, dir_fd=dir_fd)
    except OSError as e:
        return "unreadable:%d" % e.errno
    try:
        return hash_fd(fd, st)
    finally:
        os.close(fd)


def describe(dir_fd, name, st):
    entry = {
        "type": type_char(st.st_mode),
        "mode": stat.S_IMODE(st.st_mode),
        "size": st.st_size if stat.S_ISREG(st.st_mode) else 0,
    }
    if stat.S_ISREG(st.st_mode):
        entry["hash"] = hash_file(dir_fd, name, st)
    elif stat.S_ISLNK(st.st_mode):
        entry["target"] = os.fsdecode(os.readlink(name, dir_fd=dir_fd))
    elif stat.S_ISCHR(st.st_mode) or stat.S_ISBLK(st.st_mode):
        entry["rdev"] = [os.major(st.st_rdev), os.minor(st.st_rdev)]
    return entry


def open_dir(name, dir_fd=None):
    return os.open(name, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW, dir_fd=dir_fd)


def record(root):
    """Returns {relative path: description} for everything below root."""
    result = {}
    stack = [(open_dir(root), b"")]
    while stack:
        fd, rel = stack.pop()
        try:
            names = sorted(os.listdir(fd))
        except OSError:
            names = []
            result[os.fsdecode(rel) + "/"] = {"type": "unlistable"}
        for name in names:
            bname = os.fsencode(name)
            path = rel + b"/" + bname if rel else bname
            st = os.lstat(bname, dir_fd=fd)
            result[os.fsdecode(path)] = describe(fd, bname, st)
            if stat.S_ISDIR(st.st_mode):
                try:
                    stack.append((open_dir(bname, fd), path))
                except OSError as e:
                    result[os.fsdecode(path)]["open_error"] = e.errno
        os.close(fd)
    return result


def compare(before, after):
    """Returns (removed, added, changed) path lists, each sorted."""
    removed = sorted(p for p in before if p not in after)
    added = sorted(p for p in after if p not in before)
    changed = sorted(p for p in before if p in after and before[p] != after[p])
    return removed, added, changed


def save(manifest, path):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(manifest, f, sort_keys=True)


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def main(argv):
    if len(argv) == 4 and argv[1] == "record":
        save(record(argv[2]), argv[3])
        return 0
    if len(argv) == 4 and argv[1] == "compare":
        removed, added, changed = compare(load(argv[2]), load(argv[3]))
        for label, paths in (("removed", removed), ("added", added), ("changed", changed)):
            for p in paths:
                print("%s: %r" % (label, p))
        return 1 if removed or added or changed else 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
