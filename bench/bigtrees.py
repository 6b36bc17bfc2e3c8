#!/usr/bin/env python3
"""The large and odd-shaped trees of bench/run.py, made when missing.

  bench/bigtrees.py --out /work/benchtrees [flat] [chain] [tree10k]

flat:    1,000,000 empty files in 10 flat folders of 100,000; 30 % are named
         *.tmp, the rest *.dat ("*.tmp" takes 300,000, "*.tmp,*.dat" all).
chain:   a chain of folders 2,000 deep, three files in each (one *.tmp).
tree10k: gentree.py's tree with 10,000 files in 1,000 folders.
Each tree is made under a temporary name and renamed when whole, so a run cut
short leaves nothing that looks finished.
"""

import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FLAT_FOLDERS = 10
FLAT_PER_FOLDER = 100_000
CHAIN_DEPTH = 2000


def make_flat(root):
    for d in range(FLAT_FOLDERS):
        folder = os.path.join(root, "d%02d" % d)
        os.makedirs(folder)
        fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
        try:
            for i in range(FLAT_PER_FOLDER):
                ext = "tmp" if i % 10 < 3 else "dat"
                os.close(os.open("f%06d.%s" % (i, ext), os.O_CREAT | os.O_WRONLY, 0o644,
                                 dir_fd=fd))
        finally:
            os.close(fd)


def make_chain(root):
    os.makedirs(root)
    fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    for level in range(CHAIN_DEPTH):
        for name in ("a%d.tmp" % level, "b%d.txt" % level, "c%d.dat" % level):
            os.close(os.open(name, os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd))
        os.mkdir("n", dir_fd=fd)
        child = os.open("n", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = child
    os.close(fd)


def make_tree10k(root):
    subprocess.run([sys.executable, os.path.join(HERE, "gentree.py"), "--out", root,
                    "--files", "10000", "--folders", "1000"], check=True,
                   stdout=subprocess.DEVNULL)


MAKERS = {"flat": make_flat, "chain": make_chain, "tree10k": make_tree10k}


def ensure(out, name):
    """The tree's path, made first when missing."""
    path = os.path.join(out, name)
    if os.path.isdir(path):
        return path
    partial = path + ".partial"
    shutil.rmtree(partial, ignore_errors=True)
    MAKERS[name](partial)
    os.rename(partial, path)
    return path


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default="/work/benchtrees")
    ap.add_argument("trees", nargs="*", default=list(MAKERS))
    args = ap.parse_args()
    for name in args.trees:
        print(ensure(args.out, name))


if __name__ == "__main__":
    main()
