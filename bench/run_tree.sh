#!/usr/bin/env bash
# bench/run_tree.sh [RUNS]: builds release binaries of heapscout-report and
# refresh_bench, makes the trees once (outside the repository, in
# $BENCH_TREES, default /tmp/bench-trees): the tree of 1,000,000 files, the
# same with a folder of 10,000 files added, and one folder of 1,000,000
# files of varied sizes; then runs bench/tree.py.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
trees=${BENCH_TREES:-/tmp/bench-trees}
mkdir -p "$trees"

echo "== building release binaries"
cmake -S . -B build/bench-native -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench-native --target heapscout-report refresh_bench >/dev/null

echo "== trees in $trees (made once)"
[ -d "$trees/t1m" ] || python3 bench/make_tree.py "$trees/t1m" 1000000 50000
if [ ! -d "$trees/t1m-refresh" ]; then
  python3 bench/make_tree.py "$trees/t1m-refresh.base" 1000000 50000
  python3 - "$trees/t1m-refresh.base/d00001/tenk" <<'PY'
import os, sys
os.makedirs(sys.argv[1])
for i in range(10000):
    fd = os.open(os.path.join(sys.argv[1], "g%05d.dat" % i), os.O_CREAT | os.O_WRONLY, 0o644)
    os.ftruncate(fd, 1000 + i * 37)
    os.close(fd)
PY
  mv "$trees/t1m-refresh.base" "$trees/t1m-refresh"
fi
if [ ! -d "$trees/wide1m-sized" ]; then
  python3 - "$trees/wide1m-sized" <<'PY'
import os, sys
wide = sys.argv[1]
os.makedirs(wide + ".tmp")
fd = os.open(wide + ".tmp", os.O_RDONLY)
for i in range(1000000):
    f = os.open(f"e{i}", os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd)
    os.ftruncate(f, (i * 7919) % 100000)
    os.close(f)
os.close(fd)
os.rename(wide + ".tmp", wide)
PY
fi

python3 bench/tree.py --runs "$runs" build/bench-native/heapscout-report build/bench-native/bench/refresh_bench \
  "$trees/t1m" "$trees/wide1m-sized" "$trees/t1m-refresh" "$trees/t1m-refresh/d00001/tenk"
