#!/usr/bin/env bash
# Shows the HTML pages in a real browser (headless Chromium) and checks every cell of
# their screenshots: glyph, colours, blink, iCE colours, frames, and the text of every
# row in the browser's DOM; the pages of vorn view against its screen model's cells.
#
#   run.sh BIN_DIR
#
# Installs Chromium, PIL and the VGA font (fonts-pc) when they are missing. The pages of
# corpus files are skipped (exit 77) when the shared corpus is not there; every other
# check always runs.
set -u
. "$(dirname "$0")/../lib.sh"
suite_start BIN_DIR "$@"
. "$top/tools/lib.sh"

need_packages chromium python3-pil fonts-pc || exit 1
/usr/bin/python3 "$here/check.py" "$bin_dir" "$corpus"
status=$?
# The README's picture of the example's page must be the page as it is drawn now.
bash "$top/tools/readme_screenshot.sh" --check "$bin_dir" || status=1
exit $status
