#!/usr/bin/env bash
# bench/run.sh [RUNS]: builds release binaries of heapscout-report (native and
# Windows), makes the benchmark trees once (outside the repository, in
# $BENCH_TREES, default /work/bench-trees or /tmp/heapscout-bench-trees), and
# times every tool on them with a warm cache. Then prints peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${1:-7}
trees=${BENCH_TREES:-}
if [ -z "$trees" ]; then
  if [ -d /work ] && [ -w /work ]; then trees=/work/bench-trees; else trees=/tmp/heapscout-bench-trees; fi
fi
mkdir -p "$trees"

echo "== building release binaries"
cmake -S . -B build/bench-native -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench-native --target heapscout-report >/dev/null
cmake -S . -B build/bench-win64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build build/bench-win64 --target heapscout-report >/dev/null
gcc -O2 -o build/bench-native/baseline_walk bench/baseline_walk.c

echo "== trees in $trees (made once)"
make_tree() {  # name files dirs
  [ -d "$trees/$1" ] || python3 bench/make_tree.py "$trees/$1" "$2" "$3"
}
make_tree t10k 10000 500
make_tree t100k 100000 5000
make_tree t1m 1000000 50000

export WINEPREFIX=${BENCH_WINEPREFIX:-$root/build/bench-win64/wineprefix}
tests/support/wine-prefix.sh ensure "$WINEPREFIX"
wineserver -p 300
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

python3 bench/bench.py --runs "$runs" --native build/bench-native/heapscout-report \
  --win build/bench-win64/heapscout-report.exe --wine-runner tests/support/run-wine.sh \
  --baseline build/bench-native/baseline_walk "$trees/t100k" "$trees/t1m"

echo
echo "== peak memory (heapscout-report native)"
python3 bench/memory.py build/bench-native/heapscout-report "$trees/t10k" "$trees/t1m"

echo
echo "== real and hostile trees (old = the release build of the commit before HEAD, if given)"
bench/real_trees.sh "${BENCH_OLD:-build/bench-native/heapscout-report}" build/bench-native/heapscout-report "$trees"
