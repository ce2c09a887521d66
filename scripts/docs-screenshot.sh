#!/usr/bin/env bash
# docs-screenshot.sh   remake docs/heapscout.png, docs/browse.png and
# docs/treemap.png, the README's pictures: the native heapscout on a small
# made-up tree in the files view and in the browse view, and on a larger
# one in the map view, photographed by its own --screenshot on a private
# Xvfb. The tree lives in a temporary directory
# and is scanned by the relative name "sandpile", so the picture does not
# depend on where that directory is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh native >/dev/null
exe=$PWD/build/native/heapscout
out=$PWD/docs/heapscout.png
browse=$PWD/docs/browse.png
treemap=$PWD/docs/treemap.png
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
# The map's tree: a home of a few hundred files of a dozen types, the same
# every time (sizes from a fixed sequence).
python3 - "$tree/home" <<'PY'
import os, sys
root = sys.argv[1]
folders = {"Videos": ["mp4", "mkv"], "Music/flac": ["flac"], "Music/mp3": ["mp3"], "Photos/2024": ["jpg", "raw"],
           "Photos/2025": ["jpg", "png"], "Projects/heapscout": ["cpp", "h", "o"], "Projects/site": ["html", "css", "js"],
           "Downloads": ["iso", "zip", "deb"], "Documents": ["pdf", "odt", "txt"], ".cache": ["db", "bin"],
           "Games/steam": ["pak", "bin"], "Backups": ["tar"]}
seed = 12345
for folder, kinds in folders.items():
    os.makedirs(os.path.join(root, folder))
    for i in range(40 if len(kinds) > 1 else 24):
        seed = (seed * 1103515245 + 12345) % 2 ** 31
        size = (seed % 1000 + 1) ** 3 // (50 if folder in ("Videos", "Downloads", "Backups", "Games/steam") else 400)
        name = "%s-%03d.%s" % (os.path.basename(folder).lower().strip("."), i, kinds[i % len(kinds)])
        with open(os.path.join(root, folder, name), "wb") as f:
            f.truncate(size + 1)
PY
"$OLDPWD/tests/support/xvfb.sh" 1280x1024x24 -- "$exe" --quiet --view map --theme github-dark --geometry 1100x640 \
  --screenshot "$treemap" home </dev/null >/dev/null
echo "$out"
echo "$browse"
echo "$treemap"
