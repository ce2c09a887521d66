#!/usr/bin/env bash
# build.sh PRESET...   configure and build the given presets (default: native win64)
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@"); [ ${#presets[@]} -eq 0 ] && presets=(native win64)
# The presets are configured side by side: a configure runs its compiler
# checks one at a time, and three of them share a small machine's cores.
# Each one's messages (warnings) are shown when all have ended.
logs=$(mktemp -d /tmp/heapscout-configure.XXXXXX)
trap 'rm -rf "$logs"' EXIT
pids=()
for p in "${presets[@]}"; do
  cmake --preset "$p" >/dev/null 2>"$logs/$p.log" &
  pids+=($!)
done
status=0
for i in "${!presets[@]}"; do
  wait "${pids[$i]}" || { echo "build.sh: configuring ${presets[$i]} failed" >&2; status=1; }
  cat "$logs/${presets[$i]}.log" >&2
done
[ "$status" = 0 ] || exit 1
for p in "${presets[@]}"; do
  cmake --build --preset "$p"
done
