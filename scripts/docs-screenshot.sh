#!/usr/bin/env bash
# docs-screenshot.sh   remake docs/heapscout.png and docs/browse.png, the
# README's pictures: the native heapscout on a small made-up tree in the
# files view and in the browse view, photographed by its own --screenshot
# on a private Xvfb. The tree lives in a temporary directory
# and is scanned by the relative name "sandpile", so the picture does not
# depend on where that directory is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh native >/dev/null
exe=$PWD/build/native/heapscout
out=$PWD/docs/heapscout.png
browse=$PWD/docs/browse.png
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
now=$(date +%s)
# path, size in bytes, age in seconds
while read -r path size age; do
  mkdir -p "$tree/sandpile/$(dirname "$path")"
  truncate -s "$size" "$tree/sandpile/$path"
  touch -d "@$((now - age))" "$tree/sandpile/$path"
done <<'TREE'
videos/holiday-2023.mp4 734003200 15552000
backups/home.tar.gz 268435456 604800
vm/debian-12.qcow2 2147483648 2592000
photos/IMG_0412.JPG 4404019 86400
photos/IMG_0413.JPG 3984588 86400
music/album/01-intro.flac 31457280 31536000
music/été/chanson.flac 41943040 2592000
downloads/installer.iso 681574400 7200
projects/heapscout/build.log 1048576 300
notes.txt 2048 60
.cache/thumbnails.db 52428800 3600
TREE
cd "$tree"
"$OLDPWD/tests/support/xvfb.sh" 1280x1024x24 -- "$exe" --quiet --screenshot "$out" sandpile </dev/null >/dev/null
"$OLDPWD/tests/support/xvfb.sh" 1280x1024x24 -- "$exe" --quiet --view browse --screenshot "$browse" sandpile \
  </dev/null >/dev/null
echo "$out"
echo "$browse"
