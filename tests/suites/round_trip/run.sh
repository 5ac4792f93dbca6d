#!/usr/bin/env bash
# Round trips between the two programs.
#
#   run.sh BIN_DIR
#
# 1. Generated source files (generate.py: plain text and all 98 code keywords with
#    valid arguments, in random case), compiled with ANSI codes and decompiled, must
#    give back the same text with the keywords in upper case, byte for byte.
#    The same through vorn compile -a and vorn decompile, with bare CRs, unknown codes
#    of the host and a last line with and without its line end in the text, which vorn
#    keeps (generate.py ... vorn).
# 2. Every file of the shared corpus: decompile, then compile with ANSI codes; the source
#    and the compiled file must be exactly what predict.py derives from the rules (the
#    same bytes, except in the classes it lists), for vorndec and vorncom /a and for vorn
#    decompile and vorn compile -a (predict.py --vorn). Exits 77 (skipped) after part 1
#    when the corpus is not there.
set -u
. "$(dirname "$0")/../lib.sh"
suite_start BIN_DIR "$@"
python=/usr/bin/python3
[ -x "$python" ] || python=python3

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorn-round-trip.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# run PROGRAM ARGS...: one run with nothing typed; its console goes to a log.
run() {
  "$bin_dir/$1" "${@:2}" </dev/null >>"$scratch/console.log" 2>&1 || {
    echo "$1 ${*:2}: exit status $?"; tail -5 "$scratch/console.log"; exit 1; }
}

failed=0
for seed in 1 2 3; do
  rm -f gen.src gen.ans back.src
  "$python" "$here/generate.py" "$seed" 300 gen.src want.src || exit 1
  run vorncom gen.src gen.ans /a
  run vorndec gen.ans back.src
  if cmp -s want.src back.src; then
    echo "generated source, seed $seed: ok"
  else
    echo "generated source, seed $seed: differs (expected, then actual):"
    diff <(tr '\r\033' '\n~' <want.src) <(tr '\r\033' '\n~' <back.src) | head -20
    failed=1
  fi
done

for seed in 1 2 3 4; do
  rm -f gen.src gen.ans back.src
  "$python" "$here/generate.py" "$seed" 300 gen.src want.src vorn || exit 1
  "$bin_dir/vorn" compile -q -a -o gen.ans gen.src || { echo "vorn compile: failed"; exit 1; }
  "$bin_dir/vorn" decompile -q -o back.src gen.ans || { echo "vorn decompile: failed"; exit 1; }
  if cmp -s want.src back.src; then
    echo "generated source through vorn, seed $seed: ok"
  else
    echo "generated source through vorn, seed $seed: differs (expected, then actual):"
    diff <(tr '\r\033' '\n~' <want.src) <(tr '\r\033' '\n~' <back.src) | head -20
    failed=1
  fi
done

if [ ! -d "$corpus" ]; then
  echo "No corpus at $corpus: skipping its round trips."
  [ $failed = 0 ] && exit 77
  exit 1
fi
count=0
same=0
vorn_same=0
for file in "$corpus"/*; do
  [ -f "$file" ] || continue
  rm -f in.ans first.src again.ans
  cp "$file" in.ans
  run vorndec in.ans first.src
  run vorncom first.src again.ans /a
  "$python" "$here/predict.py" "$(basename "$file")" in.ans first.src again.ans || failed=1
  cmp -s in.ans again.ans && same=$((same + 1))
  rm -f first.src again.ans
  "$bin_dir/vorn" decompile -q -o first.src in.ans || { echo "vorn decompile: failed"; exit 1; }
  "$bin_dir/vorn" compile -q -a -o again.ans first.src || { echo "vorn compile: failed"; exit 1; }
  "$python" "$here/predict.py" --vorn "$(basename "$file") (vorn)" in.ans first.src \
    again.ans || failed=1
  cmp -s in.ans again.ans && vorn_same=$((vorn_same + 1))
  count=$((count + 1))
done
echo "$count corpus files round-tripped as predicted; $same of them come back byte for byte"
echo "through vorndec and vorncom, $vorn_same through vorn."
exit $failed
