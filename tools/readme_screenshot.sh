#!/usr/bin/env bash
# Makes the README's picture of the bundled example's page, docs/menu-page.png: the
# page of examples/menu.src from vorn view --html, shown by headless Chromium.
#
#   tools/readme_screenshot.sh [BIN_DIR]           builds vorn when no BIN_DIR is given
#   tools/readme_screenshot.sh --check BIN_DIR     fails when the picture is out of date
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/lib.sh"
check=()
if [ "${1:-}" = --check ]; then
  check=(--check)
  shift
fi
need_packages chromium python3-pil fonts-pc
if [ $# -ge 1 ]; then
  bin_dir=$(cd "$1" && pwd)
else
  need_build_packages
  cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$top/build" -j "$(jobs)" --target vorn >/dev/null
  bin_dir="$top/build"
fi
mkdir -p "$top/docs"
exec /usr/bin/python3 "$top/tests/suites/html_page/readme_image.py" "${check[@]}" \
  "$bin_dir" "$top/docs/menu-page.png"
