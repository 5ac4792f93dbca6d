#!/usr/bin/env bash
# Builds both programs and runs them on the bundled examples, showing the results.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. tools/lib.sh
need_build_packages

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(jobs)" --target vorndec vorncom >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/* "$work/"
cd "$work"

echo "### vorndec welcome.ans welcome.src"
"$top/build/vorndec" welcome.ans welcome.src
echo "### welcome.src, the editable source form (CR LF line ends):"
tr -d '\r' < welcome.src
