#!/usr/bin/env bash
# xvfb.sh: the one way the scripts and the tests start a private X server.
# (tslrun.start_xvfb is the same for the Python tests.)
#
# Sourced (. tests/support/xvfb.sh), it defines two functions:
#   tsl_xvfb_start [--log FILE] SCREEN [XVFB OPTION...]
#     starts Xvfb with one screen of SCREEN (WIDTHxHEIGHTxDEPTH) on a display
#     number that the server picks itself (-displayfd), so that servers
#     started side by side never race for one; exports DISPLAY and sets
#     TSL_XVFB_PID. The server's output goes to FILE, else nowhere. Fails
#     with a message when the server has not told its number within 20 s.
#   tsl_xvfb_stop
#     stops that server again (for a trap).
# Run as a command:
#   xvfb.sh SCREEN [XVFB OPTION...] -- PROGRAM [ARG...]
#     runs PROGRAM on a server of its own and exits with PROGRAM's status.

tsl_xvfb_start() {
  local log=/dev/null
  if [ "${1:-}" = --log ]; then
    log=$2
    shift 2
  fi
  local screen=$1
  shift
  local fifo fd number=
  fifo=$(mktemp -u /tmp/tsl-xvfb.XXXXXX)
  mkfifo "$fifo" || return 1
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp "$@" 3>"$fifo" >"$log" 2>&1 &
  TSL_XVFB_PID=$!
  exec {fd}<"$fifo"
  rm -f "$fifo"
  read -r -t 20 -u "$fd" number || number=
  exec {fd}<&-
  if [ -z "$number" ]; then
    echo "Xvfb -screen 0 $screen did not start" >&2
    tsl_xvfb_stop
    return 1
  fi
  export DISPLAY=":$number"
}

tsl_xvfb_stop() {
  if [ -n "${TSL_XVFB_PID:-}" ]; then
    kill "$TSL_XVFB_PID" 2>/dev/null || true
  fi
  TSL_XVFB_PID=
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -u
  options=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    options+=("$1")
    shift
  done
  if [ ${#options[@]} -eq 0 ] || [ $# -lt 2 ]; then
    echo "usage: xvfb.sh SCREEN [XVFB OPTION...] -- PROGRAM [ARG...]" >&2
    exit 2
  fi
  shift
  tsl_xvfb_start "${options[@]}" || exit 1
  trap tsl_xvfb_stop EXIT
  "$@"
fi
