#!/usr/bin/env bash
# bench/real_trees.sh OLD NEW [TREES]: the trees people really scan and the
# hostile ones, timed with peak memory (/usr/bin/time -v) for an old and a new
# heapscout-report and for gdu where gdu runs them. Makes the link bomb, the
# chain of 100,000 directories and the directory of 1,000,000 entries once in
# TREES (default /work/bench-trees). Each command runs under a timeout of $BENCH_TIMEOUT seconds (default 120).
set -uo pipefail
old=$1 new=$2 trees=${3:-/work/bench-trees}
mkdir -p "$trees"
python3 - "$trees" <<'PY'
import os, sys
t = sys.argv[1]
bomb = os.path.join(t, "bomb")
if not os.path.isdir(bomb):
    for i in range(23):
        os.makedirs(f"{bomb}/d{i}")
        open(f"{bomb}/d{i}/f{i}", "wb").truncate(100 + i)
        if i < 22:
            os.symlink(f"../d{i + 1}", f"{bomb}/d{i}/l1")
            os.symlink(f"../d{i + 1}", f"{bomb}/d{i}/l2")
chain = os.path.join(t, "chain100k")
if not os.path.isdir(chain):
    os.makedirs(chain + ".tmp")
    here = os.getcwd()
    os.chdir(chain + ".tmp")
    for _ in range(100000):
        os.mkdir("d")
        os.chdir("d")
    open("deep.bin", "wb").truncate(777)
    os.chdir(here)
    os.rename(chain + ".tmp", chain)
wide = os.path.join(t, "wide1m")
if not os.path.isdir(wide):
    os.makedirs(wide + ".tmp")
    fd = os.open(wide + ".tmp", os.O_RDONLY)
    for i in range(1000000):
        os.close(os.open(f"e{i}", os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd))
    os.close(fd)
    os.rename(wide + ".tmp", wide)
PY
measure() {  # label command...
  local out log
  log=$(mktemp)
  /usr/bin/time -v -o "$log" timeout "${BENCH_TIMEOUT:-120}" "${@:2}" >/dev/null 2>&1
  out=$(cat "$log")
  rm -f "$log"
  local wall rss status
  wall=$(grep -o 'Elapsed (wall clock) time.*: .*' <<<"$out" | sed 's/.*: //')
  rss=$(grep 'Maximum resident' <<<"$out" | awk '{printf "%.1f MiB", $NF/1024}')
  status=$(grep 'Exit status' <<<"$out" | awk '{print $NF}')
  printf '%-44s %10s %12s  exit %s\n' "$1" "$wall" "$rss" "$status"
}
for tree in / /usr "$trees/bomb" "$trees/chain100k" "$trees/wide1m" ${EXTRA_TREES:-}; do
  echo "== $tree"
  measure "heapscout-report (old)" "$old" "$tree" 10
  measure "heapscout-report (new)" "$new" "$tree" 10
  measure "heapscout-report --sequential (new)" "$new" --sequential "$tree" 10
  measure "gdu -n -p -a" gdu -n -p -a "$tree"
done
echo "== du -sb /usr: $(du -sb /usr | cut -f1) bytes;" \
  "heapscout-report /usr: $("$new" /usr 1 | tail -1)"
