#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, test and demo XPTools, and fetches the
# tinyxml2 sources (which must be compiled for i686, so the Debian -dev package is no use).
# Quiet and quick when everything is already there. When a step fails it says which one, shows
# what the failing program printed, and exits with that program's status; it leaves no
# temporary folder behind either way.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps="$top/.deps"

say() { echo "setup: $*" >&2; }
fail() {
  say "$1"
  exit "${2:-1}"
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/xptools-setup.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# run WHAT COMMAND...: runs COMMAND with its output kept aside; on failure says WHAT failed, shows
# the end of that output and exits with COMMAND's status.
run() {
  local what=$1 status=0
  shift
  "$@" >"$scratch/output" 2>&1 || status=$?
  if [ $status -ne 0 ]; then
    say "$what failed (status $status): $*"
    if [ -s "$scratch/output" ]; then
      say "its last output:"
      tail -n 20 "$scratch/output" | sed 's/^/  /' >&2
    fi
    exit $status
  fi
}

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || fail "not running as root and sudo is not installed: run this script as root"
  SUDO="sudo"
fi

# The tinyxml2 major version the build is written for (cmake/Dependencies.cmake checks it too).
tinyxml2_major=$(sed -n 's/^set(TINYXML2_EXPECTED_MAJOR \([0-9][0-9]*\)).*/\1/p' "$top/cmake/Dependencies.cmake")
[ -n "$tinyxml2_major" ] || fail "cmake/Dependencies.cmake does not name TINYXML2_EXPECTED_MAJOR"

# The major version that tinyxml2.h in folder $1 declares, or nothing.
tinyxml2_major_in() {
  sed -n 's/^#define TINYXML2_MAJOR_VERSION \([0-9][0-9]*\).*/\1/p' "$1/tinyxml2.h" 2>/dev/null | head -n 1
}

packages=(cmake make g++-mingw-w64-i686 wine wine32:i386 xvfb xauth googletest
          nlohmann-json3-dev dpkg-dev imagemagick zip)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# -y: nobody is there to answer apt's question on a fresh machine or in CI.
apt() { $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -q -y -o=Dpkg::Use-Pty=0 "$@"; }

have_deb_src() { apt-get indextargets 2>/dev/null | grep -q '^Target-Of: deb-src'; }

# deb-src entries mirror the deb entries that are already configured (same URIs, suites,
# components and key), so no address is written by this project.
add_deb_src() {
  local out=/etc/apt/sources.list.d/xptools-deb-src.sources
  local tmp="$scratch/deb-src"
  : >"$tmp"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    [ "$f" = "$out" ] && continue
    awk 'BEGIN{RS=""; ORS="\n\n"} /(^|\n)Types:[^\n]*deb/ && !/(^|\n)Types:[^\n]*deb-src/ {
           sub(/(^|\n)Types:[^\n]*/, "Types: deb-src"); print }' "$f" | sed '/^#/d' >>"$tmp"
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"$tmp.list" || true
    if [ -s "$tmp.list" ]; then
      run "adding deb-src entries" $SUDO cp "$tmp.list" /etc/apt/sources.list.d/xptools-deb-src.list
    fi
  fi
  if [ -s "$tmp" ]; then
    run "adding deb-src entries" $SUDO cp "$tmp" "$out"
  fi
  if [ ! -s "$tmp" ] && [ ! -s "$tmp.list" ]; then
    fail "no deb entries found in /etc/apt/sources.list.d/*.sources or /etc/apt/sources.list to derive deb-src entries from"
  fi
}

if [ -d "$deps/tinyxml2" ] && [ "$(tinyxml2_major_in "$deps/tinyxml2")" != "$tinyxml2_major" ]; then
  say "$deps/tinyxml2 is not tinyxml2 $tinyxml2_major: fetching it again"
  rm -rf "$deps/tinyxml2"
fi

need_update=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  run "adding the i386 architecture" $SUDO dpkg --add-architecture i386
  need_update=1
fi
if [ ! -d "$deps/tinyxml2" ] && ! have_deb_src; then
  add_deb_src
  need_update=1
fi
if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
  say "installing ${missing[*]:-package lists}"
  run "reading the package lists (apt-get update)" apt update
  if [ ${#missing[@]} -gt 0 ]; then
    run "installing ${missing[*]}" apt install --no-install-recommends "${missing[@]}"
  fi
fi

if [ ! -d "$deps/tinyxml2" ]; then
  say "fetching tinyxml2 sources"
  work="$scratch/source"
  mkdir -p "$work"
  chmod 755 "$scratch"
  chmod 777 "$work"
  # _apt owns the folder so that apt-get source runs sandboxed and stays silent.
  chown _apt "$work" 2>/dev/null || true
  cd "$work"
  run "fetching tinyxml2's Debian source package (apt-get source tinyxml2)" apt-get source -q tinyxml2
  cd "$top"
  src=$(find "$work" -maxdepth 1 -type d -name 'tinyxml2-*' | head -n 1)
  [ -n "$src" ] || fail "apt-get source tinyxml2 left no tinyxml2-* folder in $work"
  [ -f "$src/tinyxml2.cpp" ] || fail "the fetched $(basename "$src") has no tinyxml2.cpp"
  found=$(tinyxml2_major_in "$src")
  if [ "$found" != "$tinyxml2_major" ]; then
    fail "the fetched $(basename "$src") is tinyxml2 major version ${found:-unknown}; this build expects $tinyxml2_major"
  fi
  mkdir -p "$deps"
  rm -rf "$deps/tinyxml2.new"
  cp -r "$src" "$deps/tinyxml2.new"
  mv "$deps/tinyxml2.new" "$deps/tinyxml2"
fi
