#!/usr/bin/env bash
# bench/run_browse.sh [RUNS]: what the browse view costs (bench/browse.py):
# the window's first scan and memory with the tree kept against an old
# build's window without it ($BENCH_OLD_WINDOW, a release heapscout of a
# build before the browse view), entering folders of 100,000 children, and
# F5 on a folder of 10,000 files in a tree of 1,000,000 (refresh_bench).
# The trees go to $BENCH_TREES (default /tmp/bench-trees), never into the
# repository.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
trees=${BENCH_TREES:-/tmp/bench-trees}
old_window=${BENCH_OLD_WINDOW:-/tmp/browse-base/build/heapscout}

cmake -S . -B build/bench-native -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench-native --target heapscout heapscout-report refresh_bench >/dev/null
[ -d "$trees/t1m" ] || python3 bench/make_tree.py "$trees/t1m" 1000000 50000
# The tree of 1,000,000 files again with a folder of 10,000 files in it,
# for F5 (the shared t1m is left as make_tree.py made it); and a folder of
# 100,000 folders of one file each beside one of 100,000 files.
[ -d "$trees/browse-t1m" ] || python3 bench/make_tree.py "$trees/browse-t1m" 1000000 50000
python3 - "$trees" <<'PY'
import os, random, sys
trees = sys.argv[1]

def sized(path, rng):
    fd = os.open(path, os.O_CREAT | os.O_WRONLY, 0o644)
    os.ftruncate(fd, rng.randrange(1, 1 << 30))
    os.close(fd)

tenk = os.path.join(trees, "browse-t1m", "tenk")
if not os.path.isdir(tenk):
    rng = random.Random(20270103)
    os.mkdir(tenk + ".tmp")
    for i in range(10000):
        sized(os.path.join(tenk + ".tmp", "f%05d.bin" % i), rng)
    os.rename(tenk + ".tmp", tenk)
wide = os.path.join(trees, "browse-wide")
if not os.path.isdir(wide):
    rng = random.Random(20270103)
    os.makedirs(os.path.join(wide + ".tmp", "wide"))
    for i in range(100000):
        os.mkdir(os.path.join(wide + ".tmp", "wide", "d%06d" % i))
        sized(os.path.join(wide + ".tmp", "wide", "d%06d" % i, "f.bin"), rng)
    os.mkdir(os.path.join(wide + ".tmp", "files"))
    for i in range(100000):
        sized(os.path.join(wide + ".tmp", "files", "f%06d.bin" % i), rng)
    os.rename(wide + ".tmp", wide)
PY
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git rev-parse --short HEAD)"
tests/support/xvfb.sh 1280x800x24 -noreset -- python3 bench/browse.py --runs "$runs" --old-window "$old_window" \
  --new-window build/bench-native/heapscout --tree "$trees/t1m" --wide "$trees/browse-wide"
echo "== F5 on a folder of 10,000 files in a tree of 1,010,000"
build/bench-native/bench/refresh_bench "$trees/browse-t1m" "$trees/browse-t1m/tenk" "$runs"
