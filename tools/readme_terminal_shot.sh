#!/usr/bin/env bash
# Makes the README's picture of the terminal view, docs/menu-terminal.png: vorn view
# examples/menu.src in a tmux pane of 80x25, captured with its colours at the file's
# pause, the capture drawn as a page of 8x16 cells and shown by headless Chromium.
#
#   tools/readme_terminal_shot.sh [BIN_DIR]     builds vorn when no BIN_DIR is given
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/lib.sh"
need_packages tmux chromium python3-pil fonts-pc
if [ $# -ge 1 ]; then
  bin_dir=$(cd "$1" && pwd)
else
  need_build_packages
  cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$top/build" -j "$(jobs)" --target vorn html_page_driver >/dev/null
  bin_dir="$top/build"
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorn-shot.XXXXXX")
socket="vorn-shot-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$scratch"' EXIT
cp "$top"/examples/* "$scratch/"
unset TMUX
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$scratch" \
  "'$bin_dir/vorn' view menu.src; sleep 60"
# The pane shows the pause's status line once the view stopped there (30 s at most).
for _ in $(seq 600); do
  tmux -L "$socket" capture-pane -p | grep -qF -- '-- [PAUSE]' && break
  sleep 0.05
done
tmux -L "$socket" capture-pane -p -e -N > "$scratch/capture"
grep -qF -- '-- [PAUSE]' "$scratch/capture" || {
  echo "the view never stopped at the pause" >&2
  exit 1
}
python3 "$top/tests/suites/terminal_view/cells.py" 16 25 80 < "$scratch/capture" \
  > "$scratch/cells"
mkdir -p "$top/docs"
PYTHONPATH="$top/tests/suites/html_page" /usr/bin/python3 - "$bin_dir" "$scratch" \
  "$top/docs/menu-terminal.png" <<'PY'
import os
import subprocess
import sys

import pages
import readme_image

bin_dir, scratch, out = sys.argv[1:4]
with open(os.path.join(scratch, "cells"), encoding="utf-8") as cells:
    grid = pages.parse_cells(cells.read())
page = os.path.join(scratch, "terminal.html")
with open(page, "wb") as html:
    subprocess.run([os.path.join(bin_dir, "html_page_driver"), "--font", pages.VGA_FONT,
                    "--title", "vorn view menu.src"],
                   input=grid.driver_input().encode(), stdout=html, check=True)
with open(page, encoding="utf-8") as source:
    text = source.read()
shown = os.path.join(scratch, "terminal-screen.html")
with open(shown, "w", encoding="utf-8") as screen_only:
    screen_only.write(text.replace("</head>", readme_image.SCREEN_ONLY + "\n</head>", 1))
pages.Browser(scratch).screenshot(shown, 640, 400).save(out, optimize=True)
print("wrote " + out)
PY
