#!/usr/bin/env bash
# Regenerates docs/module-manager.png: the stand-in host opens the module manager on the sample
# modules under Xvfb and takes the picture with its own DIALOG SHOT action.
# Usage: scripts/module-manager-screenshot.sh [BUILD_FOLDER]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target XPTools fcw32 wineprefix >/dev/null
mkdir -p docs
export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
export build
# Wine's helper processes are stopped before the display goes away.
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c \
  'wine "$build/fcw32.exe" --data samples/data "$build/XPTools.dll" samples/module_manager.script; rc=$?; wineserver -k; exit $rc'
