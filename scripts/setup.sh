#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, test and demo XPTools, and fetches the
# tinyxml2 sources (which must be compiled for i686, so the Debian -dev package is no use).
# Quiet and quick when everything is already there.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps="$top/.deps"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

packages=(cmake make g++-mingw-w64-i686 wine wine32:i386 xvfb xauth googletest
          nlohmann-json3-dev dpkg-dev imagemagick zip)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

apt_quiet() { $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -qq -o=Dpkg::Use-Pty=0 "$@" >/dev/null; }

have_deb_src() { apt-get indextargets 2>/dev/null | grep -q '^Target-Of: deb-src'; }

# deb-src entries mirror the deb entries that are already configured (same URIs, suites,
# components and key), so no address is written by this project.
add_deb_src() {
  local out=/etc/apt/sources.list.d/xptools-deb-src.sources
  local tmp
  tmp=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ "$f" = "$out" ] && continue
    awk 'BEGIN{RS=""; ORS="\n\n"} /(^|\n)Types:[^\n]*deb/ && !/(^|\n)Types:[^\n]*deb-src/ {
           sub(/(^|\n)Types:[^\n]*/, "Types: deb-src"); print }' "$f" | sed '/^#/d' >>"$tmp"
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"$tmp.list" || true
    [ -s "$tmp.list" ] && $SUDO cp "$tmp.list" /etc/apt/sources.list.d/xptools-deb-src.list
  fi
  [ -s "$tmp" ] && $SUDO cp "$tmp" "$out"
  rm -f "$tmp" "$tmp.list"
}

need_update=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  need_update=1
fi
if [ ! -d "$deps/tinyxml2" ] && ! have_deb_src; then
  add_deb_src
  need_update=1
fi
if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
  echo "setup: installing ${missing[*]:-package lists}" >&2
  apt_quiet update
  [ ${#missing[@]} -gt 0 ] && apt_quiet install --no-install-recommends "${missing[@]}"
fi

if [ ! -d "$deps/tinyxml2" ]; then
  echo "setup: fetching tinyxml2 sources" >&2
  mkdir -p "$deps/src"
  work=$(mktemp -d)
  chmod 777 "$work"
  # _apt owns the folder so that apt-get source runs sandboxed and stays silent.
  chown _apt "$work" 2>/dev/null || true
  (cd "$work" && apt-get source -qq tinyxml2 >/dev/null 2>&1)
  src=$(find "$work" -maxdepth 1 -type d -name 'tinyxml2-*' | head -n 1)
  [ -n "$src" ] || { echo "setup: apt-get source tinyxml2 failed" >&2; exit 1; }
  rm -rf "$deps/tinyxml2"
  cp -r "$src" "$deps/tinyxml2"
  rm -rf "$work"
fi
