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

# Shows compiled bytes in the terminal: colours are kept, host codes and cursor
# sequences are shown as text so they do not move the cursor around.
show_compiled() {
  LC_ALL=C sed -e 's/\r$//' \
    -e 's/\x1b\[\([0-9;]*\)\([A-LN-Za-ln-z]\)/<ESC[\1\2>/g' \
    -e 's/\x06\(.\)/<^F\1>/g' -e 's/\x0b\(.\)/<^K\1>/g' \
    -e 's/\x01/<^A>/g' -e 's/\x07/<^G>/g' -e 's/\x0c/<^L>/g' "$1"
  printf '\033[0m'
}

echo "### vorndec welcome.ans welcome.src"
"$top/build/vorndec" welcome.ans welcome.src
echo "### welcome.src, the source form of examples/welcome.ans:"
tr -d '\r' < welcome.src
echo
echo "### vorncom menu.src menu.ans /a   (menu.src includes header.src)"
"$top/build/vorncom" menu.src menu.ans /a
echo "### menu.ans, compiled (colours shown, other codes as <...>):"
show_compiled menu.ans
