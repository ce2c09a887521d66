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
tests/support/xvfb.sh 1280x1024x24 -- "$exe" --screenshot "$shot" "$@" </dev/null
echo "no display: heapscout ran on a private Xvfb; its window is in $shot"
