#!/usr/bin/env bash
# Installs the Debian packages the builds and tests need, and nothing when
# they are all there already.
set -euo pipefail
packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev libx11-dev libxcomposite-dev libgtest-dev googletest python3
  g++-mingw-w64-x86-64 wine wine64 fonts-liberation fonts-wqy-microhei
  xvfb x11-apps x11-utils xdotool xclip imagemagick xfonts-base pngcheck gdu
  dpkg-dev man-db desktop-file-utils librsvg2-bin ncdu trash-cli lintian
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "setup: installing ${missing[*]}"
sudo=
[ "$(id -u)" -ne 0 ] && sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
