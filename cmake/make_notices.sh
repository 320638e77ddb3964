#!/bin/sh
# Writes THIRD-PARTY-NOTICES.txt: the licences of what is linked into XPTools.dll, taken from the
# sources and Debian packages the build used (never written by hand), so that they are those of
# the very code in the DLL.
# Usage: make_notices.sh OUTPUT TINYXML2_DIR
set -eu
out=$1 tinyxml2=$2
crt_package=mingw-w64-i686-dev
gcc_package=g++-mingw-w64-i686-posix

fail() {
  echo "make_notices: $*" >&2
  exit 1
}

version_of() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || fail "package $1 is not installed"; }

# The lines of FILE from the first line matching FROM to the first line after it matching TO.
extract() {
  text=$(sed -n "/$2/,/$3/p" "$1")
  [ -n "$text" ] || fail "$1 has no section from \"$2\" to \"$3\""
  printf '%s\n' "$text"
}

for f in "$tinyxml2/LICENSE.txt" "$tinyxml2/debian/changelog" "$tinyxml2/debian/copyright" "/usr/share/doc/$crt_package/copyright" \
         "/usr/share/doc/$gcc_package/copyright"; do
  [ -r "$f" ] || fail "cannot read $f"
done
tinyxml2_version=$(sed -n '1s/^tinyxml2 (\([^)]*\)).*/\1/p' "$tinyxml2/debian/changelog")
[ -n "$tinyxml2_version" ] || fail "$tinyxml2/debian/changelog does not start with a tinyxml2 version"

rule='------------------------------------------------------------------------------'
{
  cat <<EOF
Third-party software in XPTools.dll

XPTools.dll is linked statically with the software below. Its own licence is in LICENSE; the
licences of these parts follow, as their sources and Debian packages state them.

1. tinyxml2, Debian source package tinyxml2 $tinyxml2_version
2. The mingw-w64 runtime (mingw-w64-crt) and winpthreads, Debian package $crt_package $(version_of $crt_package)
3. libstdc++ and libgcc of GCC, Debian package $gcc_package $(version_of $gcc_package),
   under the GNU General Public License version 3 with the GCC Runtime Library Exception 3.1

$rule
1. tinyxml2 (the copyright of its files from debian/copyright, and its LICENSE.txt)
$rule

EOF
  copyright=$(grep -m 1 '^Copyright:' "$tinyxml2/debian/copyright") || fail "$tinyxml2/debian/copyright names no copyright"
  printf '%s\n\n' "$copyright"
  cat "$tinyxml2/LICENSE.txt"
  cat <<EOF

$rule
2. mingw-w64: the runtime and winpthreads (/usr/share/doc/$crt_package/copyright, in full)
$rule

EOF
  cat "/usr/share/doc/$crt_package/copyright"
  cat <<EOF

$rule
3. libstdc++ and libgcc (from /usr/share/doc/$gcc_package/copyright)
$rule

EOF
  extract "/usr/share/doc/$gcc_package/copyright" '^GCC is Copyright (C)' '^ - libstdc++-v3'
  echo
  extract "/usr/share/doc/$gcc_package/copyright" '^GCC RUNTIME LIBRARY EXCEPTION' '^requirements of the license of GCC\.'
} >"$out.tmp"
mv "$out.tmp" "$out"
