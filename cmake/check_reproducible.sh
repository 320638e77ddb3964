#!/bin/sh
# Builds the DLL and the package a second time in a clean tree and compares them byte for byte
# with the first build's.
set -eu
src="$1" build="$2" name="$3"
second="$build/reproducible-check"
rm -rf "$second"
cmake -S "$src" -B "$second" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$second" --target package_zip -j2 >/dev/null
status=0
for f in XPTools.dll "$name.zip"; do
  if cmp "$build/$f" "$second/$f"; then echo "same: $f"; else status=1; fi
done
rm -rf "$second"
exit $status
