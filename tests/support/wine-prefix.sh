#!/usr/bin/env bash
# wine-prefix.sh ensure DIR   make DIR a ready wine prefix unless it already is
# wine-prefix.sh stop DIR     stop that prefix's wine processes
# A new prefix takes several seconds, so a test run makes one and shares it.
# Consolas is not shipped with wine; the display layer asks for it by name,
# so the prefix maps it to Liberation Mono, a metric-compatible fixed face.
# For characters its faces lack the layer falls back to a CJK face of
# Windows; the prefix maps the first it asks for, Microsoft YaHei, to
# WenQuanYi Micro Hei (fonts-wqy-microhei).
set -u
cmd=$1; dir=$2
export WINEPREFIX=$dir WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;winedbg.exe=d;mscoree=d;mshtml=d"
case "$cmd" in
  ensure)
    [ -f "$dir/.tsl-ready" ] && exit 0
    mkdir -p "$dir"
    (
      flock 9
      [ -f "$dir/.tsl-ready" ] && exit 0
      # wineboot needs no display; keep it away from the test display.
      DISPLAY= wineboot -i >/dev/null 2>&1 </dev/null
      DISPLAY= wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Consolas /t REG_SZ \
        /d 'Liberation Mono' /f >/dev/null 2>&1 </dev/null
      DISPLAY= wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Microsoft YaHei' /t REG_SZ \
        /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1 </dev/null
      wineserver -w
      touch "$dir/.tsl-ready"
    ) 9>"$dir.lock"
    ;;
  stop)
    wineserver -k >/dev/null 2>&1 || true
    ;;
esac
