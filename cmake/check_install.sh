#!/bin/sh
# `cmake --install` lays out exactly what the release zip holds, byte for byte, and the zip
# carries the licences of what is linked into the DLL.
# Usage: check_install.sh BUILD_FOLDER PACKAGE_NAME
set -eu
build=$(cd "$1" && pwd) name="$2"
work=$(mktemp -d "${TMPDIR:-/tmp}/xptools-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/installed" >/dev/null
mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$build/$name.zip")
status=0
if ! diff -r "$work/installed" "$work/zip/$name"; then
  echo "the installed files differ from the zip's"
  status=1
fi
notices="$work/zip/$name/THIRD-PARTY-NOTICES.txt"
for text in "1. tinyxml2" "Lee Thomason" "This software is provided 'as-is'" \
            "mingw-w64-libraries/winpthreads" "mingw-w64-crt" \
            "GCC RUNTIME LIBRARY EXCEPTION" "libstdc++-v3" "libgcc"; do
  grep -qF -- "$text" "$notices" || { echo "THIRD-PARTY-NOTICES.txt lacks: $text"; status=1; }
done
ls "$work/zip/$name"
exit $status
