#!/usr/bin/env bash
# Sets up, builds the three presets and runs every test of them. The Windows
# tests run under wine, each display test on a private Xvfb (under wine with
# a private copy of a throw-away prefix made once per run). Exits non-zero
# when anything fails.
#
# How many tests run at once follows the machine: every preset's ctest gets
# as many jobs as there are cores, on a machine of fewer than six twice as
# many, and the three presets and the fuzzing run side by side, on a small
# machine too. The tests mostly wait (for a window, a picture, wine): one
# preset at a time, two tests at once on two cores, kept the cores busy for
# a fifth of the time or less. TSL_TEST_JOBS sets the jobs per preset,
# TSL_TEST_SIDE_BY_SIDE=0 makes the parts take turns, TSL_TEST_PRESETS limits
# the presets.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh || exit 1

cores=$(nproc)
jobs=${TSL_TEST_JOBS:-$([ "$cores" -ge 6 ] && echo "$cores" || echo $((2 * cores)))}
side_by_side=${TSL_TEST_SIDE_BY_SIDE:-1}
presets=(${TSL_TEST_PRESETS:-native win64 native-asan})

work=$(mktemp -d /tmp/heapscout-test.XXXXXX)
. tests/support/xvfb.sh
cleanup() {
  WINEPREFIX=$work/wineprefix wineserver -k >/dev/null 2>&1
  tsl_xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
export WINEPREFIX=$work/wineprefix
wine_needed=0
case " ${presets[*]} " in *" win64 "*) wine_needed=1 ;; esac
# A short fuzzing run of the command-line parser and the reader of saved
# scans on every full run; run tests/fuzz/run-fuzz.sh SECONDS by hand to
# fuzz longer.
fuzz=0
[ $# -eq 0 ] && fuzz=1
# A new prefix takes several seconds, and the fuzzers' own small build
# (clang) a few more, mostly waiting on one core; both are done beside the
# build.
prefix_maker= fuzz_builder=
[ "$wine_needed" = 1 ] && { tests/support/wine-prefix.sh ensure "$WINEPREFIX" & prefix_maker=$!; }
[ "$fuzz" = 1 ] && { tests/fuzz/run-fuzz.sh --build >"$work/fuzz-build.log" 2>&1 & fuzz_builder=$!; }
scripts/build.sh "${presets[@]}" || exit 1
if [ -n "$fuzz_builder" ] && ! wait "$fuzz_builder"; then
  cat "$work/fuzz-build.log"
  echo "cannot build the fuzzers"
  exit 1
fi
if [ "$wine_needed" = 1 ]; then
  wait "$prefix_maker" || { echo "cannot make a wine prefix"; exit 1; }
  # The display tests' private prefixes are cloned from a copy that no wine
  # server ever runs in (hard links; the registry files, which wine
  # rewrites, copied).
  template=$work/wineprefix-template
  mkdir "$template" && cp -al "$WINEPREFIX/." "$template/" || { echo "cannot copy the wine prefix"; exit 1; }
  for reg in system.reg user.reg userdef.reg; do
    [ -f "$WINEPREFIX/$reg" ] && cp --remove-destination "$WINEPREFIX/$reg" "$template/$reg"
  done
  export TSL_WINE_TEMPLATE=$template
fi

# -noreset: tests connect and disconnect all the time, and a server that
# resets when its last client leaves refuses the connection that arrives
# during the reset.
tsl_xvfb_start --log "$work/xvfb.log" 1280x1024x24 -noreset || exit 1
# Keeping the server alive makes every later wine start nearly free.
[ "$wine_needed" = 1 ] && wineserver -p 120

run_preset() {
  local preset=$1
  shift
  local retry=()
  # A Windows test that fails runs once more, for a fault of wine's own.
  # heapscout.exe started 2,000 times on one Xvfb (500 one at a time and 500
  # eight at a time in one prefix, 500 eight and 500 fifteen at a time each
  # in a fresh clone of it as a display test gets one) always came up, drew
  # and wrote its picture: nothing of the layer's start-up failed. Once in
  # the 1,000 clones, and in one test of a run of the suite without this
  # retry (e2e_screenshot), wine's driver host winedevice.exe crashed while
  # the prefix came up: "wine: Unhandled page fault on read access to
  # 0000000000000008 at address 000000031CAA2391". That address lies in
  # wine's ntoskrnl.exe (image base 0x31ca90000 in wine 8.0, the load of a
  # null driver object's device list in IoCreateDevice), which only
  # winedevice.exe loads, never a program of ours. wine's helpers inherit
  # the standard streams of the program that started them, so the line
  # lands in that program's standard error and a test that reads it whole
  # fails. A fault of ours fails both times.
  [ "$preset" = win64 ] && retry=(--repeat until-pass:2)
  ctest --preset "$preset" -j "$jobs" "${retry[@]}" "$@"
}

run_fuzz() {
  tests/fuzz/run-fuzz.sh "${TSL_FUZZ_SECONDS:-30}"
}

status=0
started=$SECONDS
if [ "$side_by_side" = 1 ]; then
  # Each part writes a log of its own, shown whole when it ends, so that the
  # parts' lines do not interleave.
  pids=() names=()
  for preset in "${presets[@]}"; do
    run_preset "$preset" "$@" >"$work/$preset.log" 2>&1 &
    pids+=($!) names+=("ctest --preset $preset")
  done
  if [ "$fuzz" = 1 ]; then
    run_fuzz >"$work/fuzz.log" 2>&1 &
    pids+=($!) names+=("fuzzing")
  fi
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || status=1
  done
  for i in "${!pids[@]}"; do
    echo "=== ${names[$i]}"
    case "${names[$i]}" in
      fuzzing) cat "$work/fuzz.log" ;;
      *) cat "$work/${names[$i]#ctest --preset }.log" ;;
    esac
  done
else
  for preset in "${presets[@]}"; do
    echo "=== ctest --preset $preset"
    run_preset "$preset" "$@" || status=1
  done
  if [ "$fuzz" = 1 ]; then
    echo "=== fuzzing"
    run_fuzz || status=1
  fi
fi
echo "=== tests took $((SECONDS - started)) s on $cores cores ($jobs jobs per preset, side by side: $side_by_side)"
exit $status
