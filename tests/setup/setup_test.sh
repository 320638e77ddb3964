#!/usr/bin/env bash
# scripts/setup.sh against stand-ins for dpkg, dpkg-query and apt-get on PATH: each case says
# what the package tools do, and what setup must then print, exit with and leave behind. No
# network and no real package is touched.
# Usage: setup_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd)
here=$(mktemp -d "${TMPDIR:-/tmp}/setup-test.XXXXXX")
trap 'rm -rf "$here"' EXIT
failures=0

# The stand-ins. STUB_MISSING names a package dpkg-query calls not installed; STUB_INSTALL and
# STUB_SOURCE say how "apt-get install" and "apt-get source" behave: ok, fail, or (source only)
# the major version of the tinyxml2 it unpacks.
mkdir -p "$here/bin"
cat >"$here/bin/dpkg-query" <<'EOF'
#!/bin/sh
for last; do :; done
[ "$last" = "${STUB_MISSING:-}" ] && { echo "dpkg-query: no packages found matching $last" >&2; exit 1; }
printf 'install ok installed'
EOF
cat >"$here/bin/dpkg" <<'EOF'
#!/bin/sh
[ "$1" = "--print-foreign-architectures" ] && echo i386
exit 0
EOF
cat >"$here/bin/id" <<'EOF'
#!/bin/sh
echo 0
EOF
cat >"$here/bin/apt-get" <<'EOF'
#!/bin/sh
for a; do
  case "$a" in
    indextargets) echo "Target-Of: deb-src"; exit 0 ;;
    update) exit 0 ;;
    install)
      # As apt-get does without a terminal: no yes given up front, no install.
      case " $* " in
        *" -y "*|*" --yes "*|*" --assume-yes "*|*" -qq "*) ;;
        *) echo "Do you want to continue? [Y/n] Abort."; exit 1 ;;
      esac
      [ "${STUB_INSTALL:-ok}" = ok ] && exit 0
      echo "Reading package lists..."
      echo "E: Unable to locate package ${STUB_MISSING:-}" >&2
      exit 100 ;;
    source)
      case "${STUB_SOURCE:-9}" in
        fail)
          echo "Reading package lists..."
          echo "E: You must put some 'deb-src' URIs in your sources.list" >&2
          exit 100 ;;
        *)
          mkdir -p "tinyxml2-$STUB_SOURCE.0.0"
          printf '#define TINYXML2_MAJOR_VERSION %s\n' "$STUB_SOURCE" >"tinyxml2-$STUB_SOURCE.0.0/tinyxml2.h"
          : >"tinyxml2-$STUB_SOURCE.0.0/tinyxml2.cpp"
          exit 0 ;;
      esac ;;
  esac
done
exit 0
EOF
chmod +x "$here/bin/"*

# case NAME STATUS "TEXTS|..." DEPS_AFTER [VAR=VALUE ...]: runs setup in a fresh copy of the
# scripts; DEPS_AFTER is "fetched" when .deps/tinyxml2 must then hold the sources, else "none".
case_() {
  local name=$1 want_status=$2 want_texts=$3 deps_after=$4
  shift 4
  local top="$here/$name" tmp="$here/$name-tmp"
  mkdir -p "$top/scripts" "$top/cmake" "$tmp"
  cp "$source_dir/scripts/setup.sh" "$top/scripts/"
  cp "$source_dir/cmake/Dependencies.cmake" "$top/cmake/"
  local status=0
  env "$@" PATH="$here/bin:$PATH" TMPDIR="$tmp" bash "$top/scripts/setup.sh" >"$top/out" 2>"$top/err" || status=$?
  local problems=()
  [ "$status" = "$want_status" ] || problems+=("exit status $status, expected $want_status")
  local IFS='|'
  for text in $want_texts; do
    grep -qF -- "$text" "$top/err" || problems+=("standard error lacks: $text")
  done
  unset IFS
  [ -z "$(ls -A "$tmp")" ] || problems+=("left in the temporary folder: $(ls -A "$tmp" | tr '\n' ' ')")
  if [ "$deps_after" = fetched ]; then
    [ -f "$top/.deps/tinyxml2/tinyxml2.cpp" ] || problems+=("no .deps/tinyxml2/tinyxml2.cpp")
  else
    [ ! -e "$top/.deps/tinyxml2" ] || problems+=(".deps/tinyxml2 exists after a failure")
  fi
  [ ! -e "$top/.deps/tinyxml2.new" ] || problems+=("a half-copied .deps/tinyxml2.new is left")
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok: $name"
  else
    failures=$((failures + 1))
    echo "FAILED: $name"
    printf '  %s\n' "${problems[@]}"
    echo "  standard error was:"
    sed 's/^/    /' "$top/err"
  fi
}

case_ source-fails 100 \
  "fetching tinyxml2's Debian source package (apt-get source tinyxml2) failed (status 100)|E: You must put some 'deb-src' URIs" \
  none STUB_SOURCE=fail
case_ wrong-major 1 "tinyxml2-8.0.0 is tinyxml2 major version 8; this build expects 9" none STUB_SOURCE=8
case_ install-fails 100 "installing zip failed (status 100)|E: Unable to locate package zip" none \
  STUB_MISSING=zip STUB_INSTALL=fail
case_ fetched 0 "fetching tinyxml2 sources" fetched STUB_SOURCE=9
# On a fresh machine the packages go in without anyone to answer apt's question.
case_ installs-unattended 0 "installing zip" fetched STUB_MISSING=zip STUB_SOURCE=9

# A .deps/tinyxml2 of another major version is fetched again, not kept.
mkdir -p "$here/stale/.deps/tinyxml2"
printf '#define TINYXML2_MAJOR_VERSION 7\n' >"$here/stale/.deps/tinyxml2/tinyxml2.h"
case_ stale 0 "is not tinyxml2 9: fetching it again" fetched STUB_SOURCE=9

exit $((failures > 0))
