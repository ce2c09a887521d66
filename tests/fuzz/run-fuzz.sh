#!/usr/bin/env bash
# run-fuzz.sh [SECONDS]   build the libFuzzer targets with clang and run each
# for SECONDS (default 30) from its seed corpus. Exits non-zero when a target
# crashes, hangs, leaks or breaks one of its checks; the input that did it is
# left in build/fuzz/artifacts/. Without clang it says so and exits 0.
set -u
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

status=0
for target in options; do
  exe=$build/${target}_fuzz
  # New inputs go to a scratch corpus, so the seeds in the tree stay as written.
  corpus=$(mktemp -d /tmp/heapscout-fuzz-$target.XXXXXX)
  cp "$here/corpus/$target"/* "$corpus"/
  mkdir -p "$build/artifacts"
  echo "=== fuzzing $target for ${seconds}s"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    timeout $((seconds + 60)) "$exe" "$corpus" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
      -max_len=1024 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
      >"$build/$target.log" 2>&1
  rc=$?
  grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb|Done [0-9]+ runs)' "$build/$target.log"
  if [ $rc -ne 0 ]; then
    echo "run-fuzz: $target failed (status $rc); log: $build/$target.log"
    grep -E 'ERROR|options_fuzz:|SUMMARY|artifact' "$build/$target.log" | head -20
    status=1
  fi
  rm -rf "$corpus"
done
exit $status
