#!/usr/bin/env bash
# Runs vorndec over real display files.
#
#   run.sh BIN_DIR
#
# Every file must decompile with status 0 and a console that ends in "Done!"; the
# output must hold one whole CR LF line for each line of the input (no line is split),
# and then the input's Ctrl-Z and every byte after it, unchanged. (The round_trip
# suite checks each line's text against the rules.) The five ansilove files kept in
# tests/data/ansilove must give exactly their checked-in .src files; they run even
# when the shared corpus (../shared/corpus beside the repository) is absent, and the
# suite then reports itself skipped (77) once they pass.
set -u
. "$(dirname "$0")/../lib.sh"
suite_start BIN_DIR "$@"
data="$top/tests/data/ansilove"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorn-corpus.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failed=0
checked=0

fail() {
  echo "$1: $2"
  failed=1
}

# decompile INPUT: runs vorndec on INPUT into $scratch/out.src and checks the run.
decompile() {
  local input=$1 name
  name=$(basename "$input")
  rm -f "$scratch/out.src" "$scratch/console"
  (cd "$scratch" && timeout 60 "$bin_dir/vorndec" "$input" out.src \
    </dev/null >console 2>&1)
  local status=$?
  checked=$((checked + 1))
  [ $status = 0 ] || { fail "$name" "exit status $status"; return 1; }
  [ -f "$scratch/out.src" ] || { fail "$name" "no output file"; return 1; }
  # The console's last two lines: the progress line and an empty one.
  if ! tail -n 2 "$scratch/console" | head -n 1 |
    grep -qxE '  Parsing the input file\.+Done!'; then
    fail "$name" "console does not end in the progress line"
  fi
  local out="$scratch/out.src" tail text lines_in lines_out crs cr_line_ends
  # The input's Ctrl-Z and what follows it end the output as they are.
  tail=$(LC_ALL=C grep -obUaP '\x1a' "$input" | head -1 | cut -d: -f1)
  text="$scratch/text"
  if [ -n "$tail" ]; then
    local tail_size=$(( $(wc -c <"$input") - tail ))
    if ! cmp -s <(tail -c "$tail_size" "$input") <(tail -c "$tail_size" "$out"); then
      fail "$name" "the bytes from the Ctrl-Z on are not copied unchanged"
    fi
    head -c $(( $(wc -c <"$out") - tail_size )) "$out" >"$text"
    head -c "$tail" "$input" >"$scratch/input-text"
  else
    cp "$out" "$text"
    cp "$input" "$scratch/input-text"
  fi
  if [ -s "$text" ] && [ "$(tail -c 2 "$text" | od -An -tx1 | tr -d ' ')" != 0d0a ]; then
    fail "$name" "the last line does not end in CR LF"
  fi
  # Every CR must be the first half of a CR LF, and each input line one output line.
  crs=$(tr -cd '\r' <"$text" | wc -c)
  cr_line_ends=$(LC_ALL=C grep -c $'\r$' "$text")
  [ "$crs" = "$cr_line_ends" ] || fail "$name" "a CR that is not followed by LF"
  lines_in=$(python3 -c 'import sys
t = open(sys.argv[1], "rb").read().replace(b"\r\n", b"\r")
print(len(t.split(b"\r")) - (t.endswith(b"\r") or not t))' \
    "$scratch/input-text")
  [ "$crs" = "$lines_in" ] || fail "$name" "$lines_in input lines but $crs output lines"
  return 0
}

for input in "$data"/*.ans; do
  decompile "$input" || continue
  expected="${input%.ans}.src"
  if ! cmp -s "$expected" "$scratch/out.src"; then
    fail "$(basename "$input")" "output differs from $(basename "$expected")"
    cmp "$expected" "$scratch/out.src" | head -1
  fi
done

if [ ! -d "$corpus" ]; then
  echo "checked the $checked kept ansilove files; shared corpus absent at $corpus"
  [ $failed = 0 ] && exit 77
  exit 1
fi
for input in "$corpus"/*; do
  [ -f "$input" ] && decompile "$input"
done
echo "checked $checked files"
exit $failed
