#!/usr/bin/env bash
# Sets up, builds the native heapscout and runs it. With a display it opens
# the window there; without one it runs on a private Xvfb, takes its own
# screenshot and says where the picture is.
#
# Without a directory argument the first picture should show real files, so
# the script names a folder that exists: your home folder on a display, the
# clone itself without one (a picture of the build's own files). heapscout's
# own default directory stays what it is for everyone else.

# The options that take a value, as heapscout's own --help shows them (an
# option followed by its value's name: "--exclude PATTERN", "--geometry WxH"),
# so that a value is never taken for the folder, whichever options exist.
value_options() {
  "$1" --help | sed -n -E 's/^  (--[a-z-]+)(, (-[[:alnum:]]+))? ([A-Z][^ ]*|<[a-z]+>)( .*)?$/\1 \3/p'
}

# True when the arguments (after heapscout's path) name a directory the way
# heapscout reads them: the first word that is neither an option nor an
# option's value, before --logic; after -- the next word.
names_directory() {
  local exe=$1
  shift
  local takes_value
  takes_value=" $(value_options "$exe" | tr '\n' ' ') "
  while [ $# -gt 0 ]; do
    case "$1" in
      --logic) return 1 ;;
      --)
        shift
        for word in "$@"; do [ -n "$word" ] && return 0; done
        return 1 ;;
      --theme) case "${2:-}" in --*) ;; *) shift ;; esac ;;
      -*|'') case "$takes_value" in *" $1 "*) shift ;; esac ;;
      *) return 0 ;;
    esac
    [ $# -gt 0 ] && shift
  done
  return 1
}

# Sourced (by its test), the script only defines the functions above.
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh native
exe=build/native/heapscout
if [ -n "${DISPLAY:-}" ]; then
  names_directory "$exe" "$@" || set -- "${HOME:-$PWD}" "$@"
  exec "$exe" "$@"
fi
names_directory "$exe" "$@" || set -- "$PWD" "$@"
shot=${HEAPSCOUT_SHOT:-$PWD/heapscout-screenshot.png}
tests/support/xvfb.sh 1280x1024x24 -- "$exe" --screenshot "$shot" "$@" </dev/null
echo "no display: heapscout ran on a private Xvfb; its window is in $shot"
