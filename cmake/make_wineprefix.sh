#!/bin/sh
# Makes the build tree's wine prefix: quiet, no window manager wait under Xvfb, and no debugger
# started for a program that faults (it would wait for ever; the test is to fail at once).
set -e
export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
mkdir -p "$WINEPREFIX"
wineboot -i >/dev/null 2>&1 || true
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /d 0 /f >/dev/null 2>&1 || true
wineserver -w
touch "$WINEPREFIX/.ready"
