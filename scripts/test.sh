#!/usr/bin/env bash
# Sets up, builds both targets and runs every test of both. The Windows tests
# run under wine on a private Xvfb with a throw-away prefix made once per run.
# Exits non-zero when anything fails.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/setup.sh || exit 1
scripts/build.sh native win64 native-asan || exit 1

work=$(mktemp -d /tmp/heapscout-test.XXXXXX)
. tests/support/xvfb.sh
cleanup() {
  WINEPREFIX=$work/wineprefix wineserver -k >/dev/null 2>&1
  tsl_xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
# -noreset: tests connect and disconnect all the time, and a server that
# resets when its last client leaves refuses the connection that arrives
# during the reset.
tsl_xvfb_start --log "$work/xvfb.log" 1280x1024x24 -noreset || exit 1
export WINEPREFIX=$work/wineprefix
tests/support/wine-prefix.sh ensure "$WINEPREFIX" || { echo "cannot make a wine prefix"; exit 1; }
# Keeping the server alive makes every later wine start nearly free.
wineserver -p 120

status=0
for preset in ${TSL_TEST_PRESETS:-native win64 native-asan}; do
  echo "=== ctest --preset $preset"
  retry=()
  # Now and then a wine process dies while starting, before the test's own
  # code runs (no output, well under a second). A Windows test that fails is
  # therefore run once more; a real fault fails both times.
  [ "$preset" = win64 ] && retry=(--repeat until-pass:2)
  ctest --preset "$preset" "${retry[@]}" "$@" || status=1
done
# A short fuzzing run of the command-line parser on every test run; run
# tests/fuzz/run-fuzz.sh SECONDS by hand to fuzz longer.
if [ $# -eq 0 ]; then
  echo "=== fuzzing"
  tests/fuzz/run-fuzz.sh "${TSL_FUZZ_SECONDS:-30}" || status=1
fi
exit $status
