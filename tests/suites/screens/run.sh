#!/usr/bin/env bash
# Round trips of the shared corpus, compared on an emulated 80x25 terminal.
#
#   run.sh BIN_DIR
#
# Needs Debian's python3-pyte, imported by /usr/bin/python3. Exits 77 (skipped)
# when the shared corpus or pyte is not there (pyte only outside tools/test.sh, which
# sets VORN_ALL_SUITES after installing it).
set -u
. "$(dirname "$0")/../lib.sh"
suite_start BIN_DIR "$@"
python=/usr/bin/python3

if ! "$python" -c 'import pyte' 2>/dev/null; then
  suite_missing "$python cannot import pyte (install the Debian package python3-pyte)" skipped
fi
# The checker's own cases run with or without the corpus.
"$python" "$here/screens.py" --self-test || exit 1
if [ ! -d "$corpus" ]; then
  echo "skipped: no shared corpus at $corpus"
  exit 77
fi
exec "$python" "$here/screens.py" "$bin_dir" "$corpus"
