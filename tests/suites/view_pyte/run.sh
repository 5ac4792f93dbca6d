#!/usr/bin/env bash
# vorn view against CTerm's manual through two independent terminal emulators, pyte and
# libvterm (tests/tools/vterm_cells), on hand-made cases and every corpus file without
# host codes.
#
#   run.sh BIN_DIR
#
# Needs Debian's python3-pyte, imported by /usr/bin/python3, and libvterm-dev for
# vterm_cells. Exits 77 (skipped) when the shared corpus or one of them is not there,
# except that under the full test command a missing emulator fails.
set -u
. "$(dirname "$0")/../lib.sh"
suite_start BIN_DIR "$@"
python=/usr/bin/python3

if ! "$python" -c 'import pyte' 2>/dev/null; then
  echo "skipped: $python cannot import pyte (install the Debian package python3-pyte)"
  exit 77
fi
if [ ! -x "$bin_dir/vterm_cells" ]; then
  suite_missing "view_pyte: no vterm_cells beside the programs; it is built when libvterm is there (Debian: libvterm-dev)" \
    "skipped"
fi
"$python" "$here/differential.py" --self-test "$bin_dir" || exit 1
if [ ! -d "$corpus" ]; then
  echo "skipped: no shared corpus at $corpus"
  exit 77
fi
exec "$python" "$here/differential.py" "$bin_dir" "$corpus"
