#!/usr/bin/env bash
# Sets up, builds the native heapscout and runs it. With a display it opens
# the window there; without one it runs on a private Xvfb, takes its own
# screenshot and says where the picture is.
#
# Without a directory argument the first picture should show real files, so
# the script names a folder that exists: your home folder on a display, the
# clone itself without one (a picture of the build's own files). heapscout's
# own default directory stays what it is for everyone else.
set -euo pipefail
cd "$(dirname "$0")/.."

# True when the arguments name a directory the way heapscout reads them: the
# first argument that is neither an option nor an option's value, before
# --logic.
names_directory() {
  while [ $# -gt 0 ]; do
    case "$1" in
      --logic) return 1 ;;
      --geometry|--screenshot|--logging|--interval|--render-mode) shift ;;
      --theme) case "${2:-}" in --*) ;; *) shift ;; esac ;;
      -*|'') ;;
      *) return 0 ;;
    esac
    [ $# -gt 0 ] && shift
  done
  return 1
}

scripts/setup.sh
scripts/build.sh native
exe=build/native/heapscout
if [ -n "${DISPLAY:-}" ]; then
  names_directory "$@" || set -- "${HOME:-$PWD}" "$@"
  exec "$exe" "$@"
fi
names_directory "$@" || set -- "$PWD" "$@"
shot=${HEAPSCOUT_SHOT:-$PWD/heapscout-screenshot.png}
tests/support/xvfb.sh 1280x1024x24 -- "$exe" --screenshot "$shot" "$@" </dev/null
echo "no display: heapscout ran on a private Xvfb; its window is in $shot"
