#!/usr/bin/env bash
# run-test.sh [--display] [--own-prefix] -- PROGRAM [ARGS...]
# The one runner behind every ctest test. A program ending in .exe runs under
# wine; --display gives the test a private Xvfb of its own; --own-prefix
# gives a Windows test a wine prefix (and so a wine server) of its own, for
# a test that keeps one server busy for long. Tests run many at
# a time, and on a shared server their windows would overlap: X keeps no
# contents for covered parts of a window, so pixels read back would belong to
# whichever test's window lay on top.
#
# Implementation note: wine runs one desktop process per prefix, bound to the
# X display of whichever program started it, and sends key presses to that
# desktop's foreground window, whatever display a program is on. A display
# test under wine therefore also gets a prefix of its own: a hard-linked
# clone of the run's prefix (a few milliseconds), with private copies of the
# registry files that wine rewrites.
set -u
here=$(cd "$(dirname "$0")" && pwd)
want_display=0
want_prefix=0
while [ $# -gt 0 ]; do
  case "$1" in
    --display) want_display=1; want_prefix=1; shift ;;
    --own-prefix) want_prefix=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
. "$here/xvfb.sh"
clone=
scratch=
cleanup() {
  if [ -n "$clone" ]; then
    WINEPREFIX=$clone wineserver -k >/dev/null 2>&1
    WINEPREFIX=$clone timeout 10 wineserver -w >/dev/null 2>&1
    rm -rf "$clone"
  fi
  tsl_xvfb_stop
  [ -n "$scratch" ] && rm -rf "$scratch"
}
trap cleanup EXIT

# Every test keeps its temporary files (TMPDIR) in a directory of its own,
# removed afterwards: under TMPDIR when that is set, else on the memory file
# system when the machine has one with room. The walk's fault test makes and
# removes 400,000 entries, which took 56 s on this machine's disk and 12 s in
# memory.
scratch_base=${TMPDIR:-/tmp}
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] &&
   [ "$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')" -ge $((2 * 1024 * 1024)) ] 2>/dev/null; then
  scratch_base=/dev/shm
fi
# No dot in the name: the reports the tests expect were written for paths
# without one, and a dot in a folder's name currently reaches the Type column
# of a file without an extension below it.
scratch=$(mktemp -d "$scratch_base/tsl-test-XXXXXX") || exit 1
export TMPDIR=$scratch
if [ "$want_display" = 1 ]; then
  # -noreset: a connection made while the server resets after its last
  # client left would be refused.
  tsl_xvfb_start 1280x1024x24 -noreset || exit 1
  # Tells a script that this display is its own, so it need not start one.
  export TSL_PRIVATE_DISPLAY=$DISPLAY
fi
if [ "$want_prefix" = 1 ] && [ "${TSL_PLATFORM:-}" = win32 ]; then
  # TSL_WINE_TEMPLATE: a copy of the run's prefix that no wine server runs
  # in (scripts/test.sh makes one), so that no clone is taken while a
  # server rewrites the files.
  base=${TSL_WINE_TEMPLATE:-${WINEPREFIX:-${TSL_BUILD_DIR:-$here/../../build/win64}/wineprefix}}
  "$here/wine-prefix.sh" ensure "$base" || { echo "skip: no wine prefix at $base" >&2; exit 125; }
  clone=$(mktemp -d /tmp/tsl-prefix.XXXXXX)
  # Tests without a display may keep using the run's prefix meanwhile, so
  # files in its temporary folder may vanish under cp; those are not needed.
  cp -al "$base/." "$clone/" 2>/dev/null
  [ -f "$clone/.tsl-ready" ] || { echo "skip: the copy of the wine prefix is not ready" >&2; exit 125; }
  for reg in system.reg user.reg userdef.reg; do
    [ -f "$base/$reg" ] && cp --remove-destination "$base/$reg" "$clone/$reg"
  done
  export WINEPREFIX=$clone
  # A test that starts its program several times would otherwise pay for
  # a new wine server and its services each time the last one ended.
  wineserver -p 60
fi
if [ "$want_display" = 0 ]; then
  case "$1" in
    *.exe) ;;  # wine's desktop process is shared by the prefix: keep its display
    *) unset DISPLAY ;;  # native tests that did not ask for a display get none
  esac
fi
case "$1" in
  *.exe) "$here/run-wine.sh" "$@" ;;
  *) "$@" ;;
esac
