#!/usr/bin/env bash
# run-test.sh [--display] -- PROGRAM [ARGS...]
# The one runner behind every ctest test. A program ending in .exe runs under
# wine; --display gives the test a private Xvfb of its own. Tests run eight at
# a time, and on a shared server their windows would overlap: X keeps no
# contents for covered parts of a window, so pixels read back would belong to
# whichever test's window lay on top. One wine prefix serves any number of
# these displays.
set -u
here=$(cd "$(dirname "$0")" && pwd)
want_display=0
while [ $# -gt 0 ]; do
  case "$1" in
    --display) want_display=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
xvfb_pid=
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; }
trap cleanup EXIT
if [ "$want_display" = 1 ]; then
  fifo=$(mktemp -u); mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r num <"$fifo"; rm -f "$fifo"
  export DISPLAY=":$num"
elif [ "$want_display" = 0 ]; then
  case "$1" in
    *.exe) ;;  # wine's desktop process is shared by the prefix: keep its display
    *) unset DISPLAY ;;  # native tests that did not ask for a display get none
  esac
fi
case "$1" in
  *.exe) "$here/run-wine.sh" "$@" ;;
  *) "$@" ;;
esac
