#!/usr/bin/env bash
# private-trash.sh PROGRAM [ARGS...]: runs a test program with a home and an
# XDG data folder of its own inside the test's TMPDIR, so that the trash it
# moves things into, and the one trash-cli reads, is never the user's. A
# Windows program runs under wine, whose Recycle Bin is the freedesktop trash
# of the environment the process started with.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
: "${TMPDIR:?the runner gives every test a TMPDIR of its own}"
export HOME=$TMPDIR/home
export XDG_DATA_HOME=$HOME/.local/share
mkdir -p "$HOME"
case "$1" in
  *.exe) exec "$here/../../tests/support/run-wine.sh" "$@" ;;
  *) exec "$@" ;;
esac
