#!/usr/bin/env bash
# Checks the images of vorn view --png, decoded by a second decoder (PIL): against
# Chromium's screenshots of the --html pages of the same files, pixel for pixel; the
# glyph table against a fresh rendering of the VGA font; 9-pixel cells; the frames and
# delays of an animated image; a tall canvas; and the outputs that fail (bad paths, a
# full disk that keeps the old file, --png with another output).
#
#   run.sh BIN_DIR
#
# Installs Chromium, PIL, python3-freetype and the VGA font (fonts-pc) when they are
# missing. The corpus files are skipped (exit 77) when the shared corpus is not there;
# every other check always runs.
set -u
. "$(dirname "$0")/../lib.sh"
suite_start BIN_DIR "$@"
. "$top/tools/lib.sh"

# A build without zlib has no --png, and says so.
if "$bin_dir/vorn" view --png - "$top/examples/menu.src" 2>&1 >/dev/null </dev/null |
  grep -q 'not available: this vorn was built without zlib'; then
  echo "This vorn was built without zlib: --png says that it is not available."
  exit 0
fi
need_packages chromium python3-pil python3-freetype fonts-pc || exit 1
/usr/bin/python3 "$top/tools/vga_glyphs.py" --check || exit 1
exec /usr/bin/python3 "$here/check.py" "$bin_dir" "$corpus"
