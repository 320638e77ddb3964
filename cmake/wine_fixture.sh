#!/bin/sh
# The Wine of one CTest run, from its first test to its last (the fixture `wine`):
#   wine_fixture.sh start PREFIX HOLDER.exe    before the first test
#   wine_fixture.sh stop PREFIX                after the last
# Two runs in one build tree would share the prefix's wineserver, and the first to stop would end
# the other's tests: a run finding the prefix owned by another CTest run that is still going
# refuses to start. The server runs persistent and detached, and the desktop holder keeps Wine's
# desktop open from here to the stop, their output going nowhere: a program Wine starts for a
# test inherits that test's output handles, and CTest waits for them to close.
set -u
what=$1
prefix=$2
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
owner_file="$prefix/.ctest-run"
ready="$prefix/.desktop-held"
run=$PPID  # the CTest process that runs this fixture

# The CTest process that owns the prefix, if it is still running.
live_owner() {
  owner=$(cat "$owner_file" 2>/dev/null) || return 1
  [ -n "$owner" ] && [ -r "/proc/$owner/comm" ] || return 1
  case $(cat "/proc/$owner/comm") in ctest*) return 0 ;; esac
  return 1
}

case $what in
start)
  mkdir -p "$prefix"
  until (set -C; echo "$run" >"$owner_file") 2>/dev/null; do
    if live_owner; then
      [ "$owner" = "$run" ] && break
      echo "another CTest run (process $owner) is using this build tree's Wine prefix $prefix; runs that share" \
           "a wineserver end each other's tests. Wait for that run to end, or run this one in a build tree of" \
           "its own (cmake -S . -B other-build)." >&2
      exit 1
    fi
    rm -f "$owner_file"  # left by a run that has ended
  done
  rm -f "$ready"
  (wineserver -p </dev/null >/dev/null 2>&1 &)
  (wine "$3" "Z:$ready" </dev/null >/dev/null 2>&1 &)
  i=0
  while [ ! -e "$ready" ]; do
    i=$((i + 1))
    if [ $i -gt 1200 ]; then
      echo "the desktop holder did not start within 120 s" >&2
      exit 1
    fi
    sleep 0.1
  done
  ;;
stop)
  if ! live_owner || [ "$owner" != "$run" ]; then
    echo "this CTest run does not own the wineserver of $prefix: left running"
    exit 0
  fi
  wineserver -k
  rm -f "$owner_file" "$ready"
  ;;
esac
exit 0
