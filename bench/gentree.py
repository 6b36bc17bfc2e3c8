#!/usr/bin/env python3
"""Deterministic test tree for the scan benchmarks and tests.

Builds about --files files in about --folders folders under --out: mixed
letter case and scripts, about 1.5 % of the names matching the sixteen
default clean-up patterns (plus near misses), hidden, read-only and empty
files, FIFOs, symbolic links to files and folders, a link loop and a dangling
link, and folders whose names match a pattern. With --expected it writes the
list of paths (relative to --out, NUL-separated, sorted by bytes) that a scan
with the default patterns and the given options must report.

The matcher here is written separately from the program's, so a test that
compares the two checks both.
"""

import argparse
import os
import random
import re
import stat
import sys

DEFAULT_PATTERNS = ("*.tmp,~*.*,*.~*,*.?~?,*.aps,*.bak,*.bk?,*.bsc,*.dmp,*.ilk,*.pch,*.rws,"
                    "*.sbr,backup*.wbk,*.$$$,*.ncb").split(",")

READ_ONLY, HIDDEN, SYSTEM = 1, 2, 4

STEMS = ["report", "Main", "util", "README", "index", "data", "photo", "IMG_", "setup", "config",
         "build", "notes", "Résumé", "café", "Ärger", "naïve", "Δοκιμή", "данные", "файл",
         "文件", "写真", "データ", "😀smile", "x", "a b", "tab\tname", "semi;colon", "back\\slash",
         "quote'd", "brack[et]", "dollar$", "star*", "ques?", "plus+", "hash#"]
EXTENSIONS = ["txt", "c", "h", "cpp", "hpp", "png", "jpg", "JPG", "dll", "exe", "md", "json",
              "o", "so", "py", "html", "css", "js", "xml", "log", "ini", "cfg", "pdf", "doc",
              "xls", "zip", "gz", "tar", "mp3", "wav", "", "tmpl", "bakup", "bk12", "wbkk"]
MATCH_FORMS = ["{s}.tmp", "{s}.TMP", "{s}.Tmp", "~{s}.doc", "~{s}", "{s}.~{e}", "{s}.c~p",
               "{s}.aps", "{s}.bak", "{s}.BAK", "{s}.bk1", "{s}.bkz", "{s}.bsc", "{s}.dmp",
               "{s}.ilk", "{s}.pch", "{s}.rws", "{s}.sbr", "Backup of {s}.wbk",
               "backup{s}.WBK", "{s}.$$$", "{s}.ncb", "~${s}.tmp"]
FOLDER_NAMES = ["src", "Docs", "lib", "bin", "Temp", "cache", "Übersicht", "проект", "资料",
                "old.bak", "x.tmp", "Backup", "node_modules", "assets", ".git", ".config",
                "Program Files", "build-output", "misc"]


# One matcher for the tree generators: the hostile tests' (its rules are
# spelt out there).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "hostile"))
from gen_hostile_tree import pattern_regex  # noqa: E402


def compile_pattern(p):
    """Regex for one pattern under the program's rules, or None (matches nothing)."""
    return re.compile(pattern_regex(p), re.IGNORECASE | re.DOTALL) if p else None


MATCHERS = [m for m in (compile_pattern(p) for p in DEFAULT_PATTERNS) if m]


def matches(name_bytes):
    # Every byte outside a well-formed UTF-8 sequence is one character; a
    # leading byte order mark is not read as one.
    name = name_bytes.decode("utf-8", errors="surrogateescape")
    if name.startswith("\ufeff"):
        name = name[1:]
    return any(m.fullmatch(name) for m in MATCHERS)


def attributes(st, name):
    a = 0
    if st.st_mode & 0o222 == 0:
        a |= READ_ONLY
    if name.startswith(b"."):
        a |= HIDDEN
    if stat.S_ISFIFO(st.st_mode) or stat.S_ISSOCK(st.st_mode) or stat.S_ISCHR(st.st_mode) \
            or stat.S_ISBLK(st.st_mode):
        a |= SYSTEM
    return a


def make_name(rng, match):
    s = rng.choice(STEMS) + (str(rng.randrange(1000)) if rng.random() < 0.7 else "")
    if rng.random() < 0.15:
        s = s.upper() if rng.random() < 0.5 else s.lower()
    if match:
        name = rng.choice(MATCH_FORMS).format(s=s, e=rng.choice(["x", "db", "A"]))
    else:
        ext = rng.choice(EXTENSIONS)
        name = s + ("." + ext if ext else "")
    if rng.random() < 0.03:
        name = "." + name
    return name.encode("utf-8")


def build(out, files, folders, seed):
    out = os.fsencode(out)
    rng = random.Random(seed)
    os.makedirs(out, exist_ok=True)
    dirs = [b""]
    depth = {b"": 0}
    for i in range(folders):
        # Prefer recent folders a little, so the tree gets some depth.
        parent = dirs[-1 - int(rng.random() ** 3 * (len(dirs) - 1))] if rng.random() < 0.6 \
            else rng.choice(dirs)
        if depth[parent] > 14:
            parent = b""
        base = rng.choice(FOLDER_NAMES).encode("utf-8")
        name = base + (b"" if rng.random() < 0.3 else b"-" + str(i).encode())
        path = parent + b"/" + name if parent else name
        if path in depth:
            path += b"~" + str(i).encode()
        os.mkdir(os.path.join(out, path))
        dirs.append(path)
        depth[path] = depth[parent] + 1

    used = set()
    for i in range(files):
        folder = rng.choice(dirs)
        name = make_name(rng, rng.random() < 0.015)
        if rng.random() < 0.002:
            name = b"\xff\xfe" + name  # not UTF-8
        path = folder + b"/" + name if folder else name
        if path in used or path in depth:
            continue
        used.add(path)
        full = os.path.join(out, path)
        kind = rng.random()
        if kind < 0.001:
            os.mkfifo(full)
            continue
        fd = os.open(full, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        if rng.random() > 0.05:  # 5 % are empty
            os.ftruncate(fd, rng.choice([1, 10, 100, 1023, 1024, 1025, 4096, 65536]))
        os.close(fd)
        if rng.random() < 0.03:
            os.chmod(full, 0o444)

    # Links: to files (some matching), to folders, a loop, a dangling one.
    file_list = sorted(used)
    for i in range(200):
        folder = rng.choice(dirs)
        name = (b"link%d.tmp" % i) if i % 2 else (b"link%d.txt" % i)
        path = folder + b"/" + name if folder else name
        if path in used:
            continue
        os.symlink(os.path.join(out, rng.choice(file_list)), os.path.join(out, path))
        used.add(path)
    for i in range(50):
        folder = rng.choice(dirs)
        path = (folder + b"/" if folder else b"") + b"dirlink%d" % i
        os.symlink(os.path.join(out, rng.choice(dirs)), os.path.join(out, path))
    os.symlink(b"..", os.path.join(out, dirs[-1], b"loop.bak"))
    os.symlink(b"/nonexistent/target", os.path.join(out, b"dangling.tmp"))
    return len(dirs)


def expected(out, attr_mask, ignore_zero):
    out = os.fsencode(out)
    found = []
    root_dev = os.lstat(out).st_dev
    for dirpath, dirnames, filenames in os.walk(out):
        names = dirnames + filenames
        keep = []
        for name in names:
            full = os.path.join(dirpath, name)
            st = os.lstat(full)
            if stat.S_ISDIR(st.st_mode):
                if st.st_dev == root_dev:
                    keep.append(name)
                continue
            if not matches(name):
                continue
            if attributes(st, name) & attr_mask:
                continue
            if ignore_zero and st.st_size == 0:
                continue
            found.append(os.path.relpath(full, out))
        dirnames[:] = [d for d in dirnames if d in keep]
    return sorted(found)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", required=True)
    ap.add_argument("--files", type=int, default=200000)
    ap.add_argument("--folders", type=int, default=20000)
    ap.add_argument("--seed", type=int, default=1998)
    ap.add_argument("--expected", help="write the expected match list here")
    ap.add_argument("--attr-mask", type=int, default=0, help="1 read-only, 2 hidden, 4 system")
    ap.add_argument("--zero", action="store_true", help="leave out empty files")
    ap.add_argument("--no-build", action="store_true", help="only compute the expected list")
    args = ap.parse_args()
    if not args.no_build:
        if os.path.exists(args.out) and os.listdir(args.out):
            sys.exit("gentree: %s is not empty" % args.out)
        n = build(args.out, args.files, args.folders, args.seed)
        print("gentree: %d folders under %s" % (n, args.out), file=sys.stderr)
    if args.expected:
        found = expected(args.out, args.attr_mask, args.zero)
        with open(args.expected, "wb") as f:
            f.write(b"\0".join(found))
        print("gentree: %d expected matches" % len(found), file=sys.stderr)


if __name__ == "__main__":
    main()
