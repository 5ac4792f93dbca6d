#!/usr/bin/env bash
# Builds the programs as a machine without zlib does (CMake told not to find it) in
# build-nozlib/, and checks that every program is there and that vorn view --png says
# that it is not available, with a usage error, while the other outputs still work.
#
#   tools/without_zlib.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. tools/lib.sh

need_build_packages
build=build-nozlib
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_WERROR=ON \
  -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=ON >/dev/null
cmake --build "$build" -j "$(jobs)" --target vorn vorncom vorndec >/dev/null
for program in vorn vorncom vorndec; do
  [ -x "$build/$program" ] || { echo "without zlib: $program was not built"; exit 1; }
done
if ldd "$build/vorn" 2>/dev/null | grep -q libz; then
  echo "without zlib: vorn still loads zlib"
  exit 1
fi
status=0
err=$("$build/vorn" view --png "$build/menu.png" examples/menu.src 2>&1 >/dev/null) || status=$?
[ "$status" = 2 ] && grep -qF -- '--png is not available: this vorn was built without zlib' <<< "$err" &&
  [ ! -e "$build/menu.png" ] || {
  echo "without zlib: vorn view --png ended with $status: $err"
  exit 1
}
"$build/vorn" view --text examples/menu.src | grep -q 'Your choice' || {
  echo "without zlib: vorn view --text does not show the example"
  exit 1
}
echo "Without zlib every program builds, and --png says that it is not available."
