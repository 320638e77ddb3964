#!/usr/bin/env bash
# Regenerates docs/module-manager.png: the stand-in host opens the module manager on the sample
# modules under Xvfb and takes the picture with its own DIALOG SHOT action. The picture is taken
# into the build folder first and replaces docs/module-manager.png only when the dialog opened
# and the shot was written; otherwise the script says what went wrong and exits with 1.
# Usage: scripts/module-manager-screenshot.sh [BUILD_FOLDER]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target XPTools fcw32 wineprefix >/dev/null
export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
shot="$build/module-manager.new.png"
script="$build/module-manager-shot.script"
transcript="$build/module-manager-shot.jsonl"
rm -f "$shot"
# samples/module_manager.script, with the shot going to the build folder.
sed "s|^DIALOG SHOT .*|DIALOG SHOT ${shot//\//\\\\}|" samples/module_manager.script >"$script"
grep -q '^DIALOG SHOT ' "$script" || { echo "screenshot: samples/module_manager.script has no DIALOG SHOT line" >&2; exit 1; }
export build script
# Wine's helper processes are stopped before the display goes away.
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c \
  'wine "$build/fcw32.exe" --json --data samples/data "$build/XPTools.dll" "$script"; rc=$?; wineserver -k; exit $rc' \
  >"$transcript" || status=$?

fail() {
  echo "screenshot: $1; docs/module-manager.png is left as it was (transcript: $transcript)" >&2
  exit 1
}
[ $status -eq 0 ] || fail "the stand-in host ended with status $status"
grep -q '"event":"dialog"' "$transcript" || fail "the module manager dialog did not open"
grep '"event":"dialog-action"' "$transcript" | grep '"action":"shot"' | grep -q '"done":true' ||
  fail "the dialog opened but the picture was not taken"
[ -s "$shot" ] || fail "the host said it took the picture, but $shot is empty or missing"
mkdir -p docs
mv "$shot" docs/module-manager.png
rm -f "$script" "$transcript"
echo "screenshot: docs/module-manager.png written" >&2
