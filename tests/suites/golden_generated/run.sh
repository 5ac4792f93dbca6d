#!/usr/bin/env bash
# Runs both programs on the generated inputs of bench/gen.py (long lines, every kind of
# code, malformed sequences, CR and CR LF ends, Ctrl-Z, line ends across read-buffer
# boundaries, includes, colour merges) and compares the SHA-256 of every output file,
# console output and exit status with expected.sha256. It pins the output bytes so
# that speed work cannot change them.
#
#   run.sh [--update] BIN_DIR
#
# --update rewrites expected.sha256 from the current programs; a change to that file
# means the programs' output changed, and it is reviewed as such.
set -u
update=0
if [ "${1:-}" = "--update" ]; then update=1; shift; fi
. "$(dirname "$0")/../lib.sh"
suite_start "[--update] BIN_DIR" "$@"
expected="$here/expected.sha256"

suite_python golden_generated

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorn-golden.XXXXXX")
# VORN_KEEP=1 keeps the scratch folder for a look at what differs.
if [ -z "${VORN_KEEP:-}" ]; then trap 'rm -rf "$scratch"' EXIT; else echo "scratch: $scratch"; fi
cd "$scratch"
"$python" "$top/bench/gen.py" golden . || { echo "golden_generated: gen.py failed"; exit 1; }

# run NAME STDIN PROGRAM WORD...: the console output goes to NAME.console, the exit
# status to NAME.status.
run() {
  local name=$1 input=$2 program=$3
  shift 3
  "$bin_dir/$program" "$@" < "$input" > "$name.console"
  echo $? > "$name.status"
}

for base in plain odd ends edges; do
  run "dec-$base" /dev/null vorndec "$base.ans" "$base.dec.src"
  run "com-ansi-$base" /dev/null vorncom "$base.src" "$base.ansi.ans" /a
  run "com-$base" /dev/null vorncom "$base.src" "$base.com.ans"
done
run com-ansi-stdin stdin.txt vorncom stdin.src stdin.ansi.ans /a

actual="$scratch/actual.sha256"
{
  sha256sum -- *.dec.src *.ansi.ans *.com.ans *.console
  for f in *.status; do echo "exit $(cat "$f")  $f"; done
} | LC_ALL=C sort -k 2 > "$actual"

if [ $update = 1 ]; then
  cp "$actual" "$expected"
  echo "golden_generated: updated $(wc -l < "$expected") sums"
  exit 0
fi
if ! diff -u "$expected" "$actual"; then
  echo "golden_generated: outputs differ from expected.sha256 (lines above)"
  exit 1
fi
echo "golden_generated: $(wc -l < "$actual") outputs match"
