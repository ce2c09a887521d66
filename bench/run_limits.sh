#!/usr/bin/env bash
# bench/run_limits.sh [RUNS]: the walk at the machine's limit (bench/limits.py):
# idle, beside one busy core, cold, on two cores, the report formats wide and
# deep, and the window, for an old build ($BENCH_OLD, $BENCH_OLD_WINDOW:
# heapscout-report and heapscout of another release build) against this one.
# Cold runs drop the page cache and need root; the window runs on a private
# Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${1:-7}
trees=${BENCH_TREES:-/work/bench-trees}
old=${BENCH_OLD:-/tmp/base/build/heapscout-report}
old_window=${BENCH_OLD_WINDOW:-$(dirname "$old")/heapscout}

cmake -S . -B build/bench-native -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench-native --target heapscout-report heapscout >/dev/null
gcc -O2 -o build/bench-native/baseline_walk bench/baseline_walk.c -lpthread
[ -d "$trees/t1m" ] || python3 bench/make_tree.py "$trees/t1m" 1000000 50000
if [ ! -d "$trees/chain100k" ]; then  # as bench/real_trees.sh makes it
  python3 - "$trees/chain100k" <<'PY'
import os, sys
chain = sys.argv[1]
os.makedirs(chain + ".tmp")
os.chdir(chain + ".tmp")
for _ in range(100000):
    os.mkdir("d")
    os.chdir("d")
open("deep.bin", "wb").truncate(777)
os.chdir("/")
os.rename(chain + ".tmp", chain)
PY
fi
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(date -u '+%Y-%m-%d %H:%M UTC')"
window_args=()
[ -x "$old_window" ] && window_args+=(--old-window "$old_window")
# -noreset: a desktop's X server outlives each program, but a private Xvfb
# whose last client leaves resets itself, and the next window then waited
# about 40 ms for it before its first request was answered.
tests/support/xvfb.sh 1280x800x24 -noreset -- python3 bench/limits.py --runs "$runs" --old "$old" \
  --new build/bench-native/heapscout-report --baseline build/bench-native/baseline_walk \
  --new-window build/bench-native/heapscout "${window_args[@]}" --tree "$trees/t1m" --chain "$trees/chain100k"
echo
echo "== peak memory (heapscout-report native)"
python3 bench/memory.py build/bench-native/heapscout-report "$trees/t1m" "$trees/chain100k"
