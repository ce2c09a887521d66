#!/usr/bin/env bash
# run-fuzz.sh [SECONDS]   build the libFuzzer targets (the command-line
# parser and the reader of saved scans) with clang and run each
# for SECONDS (default 30) from its seed corpus. Exits non-zero when a target
# crashes, hangs, leaks or breaks one of its checks; the input that did it is
# left in build/fuzz/artifacts/. Without clang it says so and exits 0.
# run-fuzz.sh --build only builds them (scripts/test.sh does it beside the
# other builds).
set -u
build_only=0
[ "${1:-}" = --build ] && { build_only=1; shift; }
seconds=${1:-30}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build/fuzz
if ! command -v clang++ >/dev/null 2>&1; then
  echo "run-fuzz: clang++ not installed; fuzzing skipped"
  exit 0
fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug >/dev/null || exit 1
cmake --build "$build" -j8 >/dev/null || { cmake --build "$build" -j1; exit 1; }
[ "$build_only" = 1 ] && exit 0

# The targets run side by side, each for SECONDS, so that a run takes no
# longer with more of them.
fuzz_target() {  # target max_len
  local target=$1 max_len=$2
  local exe=$build/${target}_fuzz
  # New inputs go to a scratch corpus, so the seeds in the tree stay as written.
  local corpus
  corpus=$(mktemp -d /tmp/heapscout-fuzz-$target.XXXXXX)
  cp "$here/corpus/$target"/* "$corpus"/
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    timeout $((seconds + 60)) "$exe" "$corpus" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
      -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
      >"$build/$target.log" 2>&1
  local rc=$?
  rm -rf "$corpus"
  return $rc
}

mkdir -p "$build/artifacts"
targets=(options ncdu)
max_lens=(1024 8192)
pids=()
for i in "${!targets[@]}"; do
  echo "=== fuzzing ${targets[$i]} for ${seconds}s"
  fuzz_target "${targets[$i]}" "${max_lens[$i]}" &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  wait "${pids[$i]}"
  rc=$?
  echo "--- $target"
  grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb|Done [0-9]+ runs)' "$build/$target.log"
  if [ $rc -ne 0 ]; then
    echo "run-fuzz: $target failed (status $rc); log: $build/$target.log"
    grep -E 'ERROR|_fuzz:|SUMMARY|artifact' "$build/$target.log" | head -20
    status=1
  fi
done
exit $status
