#!/usr/bin/env bash
# with-depth16-xvfb.sh PROGRAM [ARGS...]
# Runs the program on a private Xvfb whose only screen is 16 bits deep, the
# kind of display on which the card renderer must decline.
set -u
fifo=$(mktemp -u)
mkfifo "$fifo" || exit 1
Xvfb -displayfd 3 -screen 0 640x480x16 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; rm -f "$fifo"' EXIT
exec 4<"$fifo"
if ! read -r -t 20 num <&4; then
  echo "Xvfb with a 16-bit screen did not start" >&2
  exit 1
fi
export DISPLAY=":$num"
"$@"
