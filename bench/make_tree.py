#!/usr/bin/env python3
"""make_tree.py DIR FILES DIRS [--depth D] [--seed S]

Builds a reproducible test tree for the benchmarks: DIRS directories at most
D levels deep holding FILES files, with sizes drawn from a wide log-normal
spread plus a share of common exact sizes (so the ranking sees ties), random
modification times over five years, and a few symbolic links (to files and
to directories elsewhere in the tree). Files are
sparse, so the tree takes inodes but almost no disk space. The same
arguments always give the same tree. DIR must not exist yet; the tree is
built under DIR.partial and renamed when complete."""
import argparse
import os
import random
import shutil
import sys

parser = argparse.ArgumentParser()
parser.add_argument("dir")
parser.add_argument("files", type=int)
parser.add_argument("dirs", type=int)
parser.add_argument("--depth", type=int, default=8)
parser.add_argument("--seed", type=int, default=20261222)
args = parser.parse_args()

if os.path.exists(args.dir):
    sys.exit(f"{args.dir} exists")
rng = random.Random(args.seed)
partial = args.dir + ".partial"
shutil.rmtree(partial, ignore_errors=True)
os.makedirs(partial)

# Directories: each new one goes under a random earlier one that is not yet
# at the deepest level, so the tree is bushy near the top and reaches depth D.
paths = [""]
depths = [0]
for i in range(1, args.dirs):
    while True:
        parent = rng.randrange(len(paths))
        if depths[parent] < args.depth:
            break
    paths.append(f"{paths[parent]}d{i:05d}/")
    depths.append(depths[parent] + 1)
    os.mkdir(os.path.join(partial, paths[-1]))

COMMON = [0, 1, 4096, 4096, 65536, 1048576]
EXTS = [".txt", ".log", ".jpg", ".bin", ".tar.gz", ".dat", "", ".json", ".so"]
NOW = 1766361600  # fixed, so that ages in the report do not depend on the day it was made
for i in range(args.files):
    where = paths[rng.randrange(len(paths))]
    if rng.random() < 0.15:
        size = rng.choice(COMMON)
    else:
        size = min(int(rng.lognormvariate(9.0, 2.8)), 1 << 40)
    mtime = NOW - rng.randrange(5 * 365 * 86400)
    fd = os.open(os.path.join(partial, f"{where}f{i:07d}{rng.choice(EXTS)}"), os.O_CREAT | os.O_WRONLY, 0o644)
    os.ftruncate(fd, size)
    os.utime(fd, ns=(mtime * 10**9, mtime * 10**9))
    os.close(fd)

# A few links: to files and to directories elsewhere (leaves, so the tree
# grows little). None leads back up: the other tools do not follow links, and
# the cycle rule has tests of its own.
has_children = {p[: p.rstrip("/").rfind("/") + 1] for p in paths[1:]}
leaves = [p for p in paths[1:] if p not in has_children][:5]
for n, target in enumerate(leaves):
    os.symlink(target, os.path.join(partial, f"link_dir{n}"))
for n in range(5):
    files = sorted(f for f in os.listdir(os.path.join(partial, paths[n])) if f.startswith("f"))
    if files:
        os.symlink(paths[n] + files[0], os.path.join(partial, f"link_file{n}"))
os.rename(partial, args.dir)
print(f"{args.dir}: {args.files} files in {args.dirs} directories, depth <= {args.depth}")
