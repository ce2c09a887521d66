#!/usr/bin/env bash
# bench/treemap.sh [RUNS]: builds release binaries of heapscout-report and
# treemap_bench, makes the tree of 1,000,000 files once (outside the
# repository, in $BENCH_TREES, default /tmp/bench-trees), then prints
# treemap_bench's figures (on $DISPLAY where one is set) and the wall time
# of heapscout-report --treemap at 1920x1080 against the plain report, in
# turns, medians of RUNS.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
trees=${BENCH_TREES:-/tmp/bench-trees}
mkdir -p "$trees"
cmake -S . -B build/bench-native -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench-native --target heapscout-report treemap_bench >/dev/null
[ -d "$trees/t1m" ] || python3 bench/make_tree.py "$trees/t1m" 1000000 50000
report=build/bench-native/heapscout-report
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
build/bench-native/bench/treemap_bench "$trees/t1m" "$runs"
python3 - "$report" "$trees/t1m" "$out/map.png" "$runs" <<'PY'
import os, statistics, subprocess, sys, time
report, tree, png, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
def run(args):
    """Wall and processor time (user + system) of one run, in ms."""
    start = time.perf_counter()
    p = subprocess.Popen([report] + args, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    if status != 0:
        sys.exit("heapscout-report failed")
    return 1000 * (time.perf_counter() - start), 1000 * (usage.ru_utime + usage.ru_stime)
run([tree])  # warm-up
pairs = [(run([tree]), run(["--treemap", png, "--geometry", "1920x1080", tree])) for _ in range(runs)]
wall = [b[0] / a[0] for a, b in pairs]
cpu = [b[1] / a[1] for a, b in pairs]
print("heapscout-report, %d pairs in turns: plain %.0f ms wall, --treemap 1920x1080 %.0f ms wall" % (
    runs, statistics.median(a[0] for a, _ in pairs), statistics.median(b[0] for _, b in pairs)))
print("  ratio pair by pair: wall %.2fx (%.2f-%.2f), processor time %.2fx (%.2f-%.2f)" % (
    statistics.median(wall), min(wall), max(wall), statistics.median(cpu), min(cpu), max(cpu)))
PY
