#!/usr/bin/env bash
# Runs one Windows executable under wine the way every test here needs it:
# a prefix of our own (never ~/.wine), no debug chatter, no crash dialog or
# menu builder, and no standard input. With winedbg disabled a crash exits
# non-zero instead of printing a dump and exiting 0.
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${WINEPREFIX:-}" ]; then
  # ctest run by hand without the test script: keep one prefix beside the build.
  export WINEPREFIX="${TSL_BUILD_DIR:-$here/../../build/win64}/wineprefix"
fi
"$here/wine-prefix.sh" ensure "$WINEPREFIX" || { echo "skip: no wine prefix at $WINEPREFIX" >&2; exit 125; }
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;winedbg.exe=d;mscoree=d;mshtml=d"

# Implementation note: wine starts helper processes (services, the desktop
# process) that inherit the first program's standard streams and outlive it,
# so a pipe handed straight to wine never reaches end-of-file and ctest or a
# test script waits forever. The program writes to files instead, which are
# streamed out while it runs and closed the moment it exits.
out=$(mktemp /tmp/tsl-wine-out.XXXXXX)
err=$(mktemp /tmp/tsl-wine-err.XXXXXX)
wine "$@" >"$out" 2>"$err" </dev/null &
pid=$!
forward() { kill -"$1" "$pid" 2>/dev/null; }
trap 'forward INT' INT
trap 'forward TERM' TERM
tail -s 0.1 -c +1 -f --pid=$pid "$out" &
tail_out=$!
tail -s 0.1 -c +1 -f --pid=$pid "$err" >&2 &
tail_err=$!
while :; do
  wait "$pid"; rc=$?
  # A trapped signal interrupts wait; keep waiting for the program itself.
  kill -0 "$pid" 2>/dev/null || break
done
wait "$tail_out" "$tail_err" 2>/dev/null
rm -f "$out" "$err"
exit $rc
