#!/usr/bin/env bash
# Round trips of the shared corpus, compared on an emulated 80x25 terminal.
#
#   run.sh BIN_DIR
#
# Needs Debian's python3-pyte, imported by /usr/bin/python3. Exits 77 (skipped)
# when the shared corpus or pyte is not there (pyte only outside tools/test.sh, which
# sets VORN_ALL_SUITES after installing it).
set -u
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 BIN_DIR   (BIN_DIR: the folder of the built programs)" >&2
  exit 2
fi
bin_dir=$(cd "$1" && pwd)
corpus="$top/../shared/corpus/ansi"
python=/usr/bin/python3

if ! "$python" -c 'import pyte' 2>/dev/null; then
  echo "$python cannot import pyte (install the Debian package python3-pyte)"
  # tools/test.sh installs it: there a missing pyte is a failure, not a skip.
  [ -n "${VORN_ALL_SUITES:-}" ] && exit 1
  echo "skipped"
  exit 77
fi
# The checker's own cases run with or without the corpus.
"$python" "$here/screens.py" --self-test || exit 1
if [ ! -d "$corpus" ]; then
  echo "skipped: no shared corpus at $corpus"
  exit 77
fi
exec "$python" "$here/screens.py" "$bin_dir" "$corpus"
