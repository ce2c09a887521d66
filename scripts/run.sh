#!/usr/bin/env bash
# Sets up, builds the native heapscout and runs it. With a display it opens
# the window there; without one it runs on a private Xvfb, takes its own
# screenshot and says where the picture is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh native
exe=build/native/heapscout
if [ -n "${DISPLAY:-}" ]; then
  exec "$exe" "$@"
fi
shot=${HEAPSCOUT_SHOT:-$PWD/heapscout-screenshot.png}
fifo=$(mktemp -u); mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
read -r num <"$fifo"; rm -f "$fifo"
DISPLAY=":$num" "$exe" --screenshot "$shot" "$@" </dev/null
echo "no display: heapscout ran on a private Xvfb; its window is in $shot"
