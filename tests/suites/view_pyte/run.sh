#!/usr/bin/env bash
# vorn view against pyte, an independent terminal emulator made to follow the same
# BBS-terminal conventions, on every corpus file without host codes.
#
#   run.sh BIN_DIR
#
# Needs Debian's python3-pyte, imported by /usr/bin/python3. Exits 77 (skipped) when
# the shared corpus or pyte is not there.
set -u
. "$(dirname "$0")/../lib.sh"
suite_start BIN_DIR "$@"
python=/usr/bin/python3

if ! "$python" -c 'import pyte' 2>/dev/null; then
  echo "skipped: $python cannot import pyte (install the Debian package python3-pyte)"
  exit 77
fi
"$python" "$here/differential.py" --self-test "$bin_dir" || exit 1
if [ ! -d "$corpus" ]; then
  echo "skipped: no shared corpus at $corpus"
  exit 77
fi
exec "$python" "$here/differential.py" "$bin_dir" "$corpus"
