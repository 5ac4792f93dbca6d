#!/usr/bin/env bash
# vorn compile and decompile write the same bytes as vorncom and vorndec, except where
# vorn keeps what the classic programs change: a bare CR stays a byte of its line, a
# last line without a line end is written without one, and a ^F or ^K whose letter has
# no keyword is kept. kept.py works those bytes out for each file from the classic
# program's output: the classic program runs on a copy whose bare CRs stand in as
# another byte, and the last line and the kept codes are put back as they were. This
# holds on the generated inputs of the golden test and on every file of the shared
# corpus, one file at a time and in one parallel run over all of them; and a decompile
# with --utf8 then a compile with --utf8 gives the same bytes as the two without it.
#
#   run.sh BIN_DIR
#
# Without the shared corpus only the generated inputs are compared. (The generated source
# that includes standard input is left out: vorn refuses an include without a name.)
set -u
. "$(dirname "$0")/../lib.sh"
suite_start BIN_DIR "$@"
vorn="$bin_dir/vorn"

suite_python cli_same_bytes

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorn-same.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
compared=0

differs() {
  echo "cli_same_bytes: $*"
  failures=$((failures + 1))
}

# same EXPECTED VORN_OUTPUT WHAT
same() {
  compared=$((compared + 1))
  [ -s "$1" ] || [ ! -s "$2" ] || { differs "$3: no expectation was worked out"; return; }
  cmp -s "$1" "$2" || differs "$3: vorn's output differs from the classic program's (kept.py)"
}

# The name vorn gives the source of a display file: the extension .SRC when the display
# file's is all upper case, .src otherwise.
source_of() {
  local ext=${1##*.}
  if [[ $ext =~ [A-Z] && ! $ext =~ [a-z] ]]; then echo "${1%.*}.SRC"; else echo "${1%.*}.src"; fi
}

# compare_set FOLDER KIND NAME...: each display file (KIND ans) or source (KIND src) of
# FOLDER through both programs, run in FOLDER so that includes are found alike: vorn
# on the files themselves, the classic programs on their copies in FOLDER/hidden (the
# files of FOLDER, include files too, with the bare CRs standing in as another byte).
compare_set() {
  local folder=$1 kind=$2
  shift 2
  local name base
  rm -rf "$folder/hidden"
  mkdir -p "$folder/hidden"
  (cd "$folder" && find . -maxdepth 1 -type f -printf '%P\0' |
    xargs -0 "$python" "$here/kept.py" hide . hidden) ||
    { differs "kept.py hide failed in $folder"; return; }
  (
    cd "$folder" || exit 1
    mkdir -p classic expected each bulk utf8
    for name in "$@"; do
      base=${name%.*}
      if [ "$kind" = ans ]; then
        (cd hidden && "$bin_dir/vorndec" "$name" "../classic/$base.src" < /dev/null > /dev/null)
        "$python" "$here/kept.py" expect decompile "$name" "classic/$base.src" \
          "hidden/$name.stand-in" > "expected/$base.src"
        "$vorn" decompile -q -o "each/$base.src" "$name"
      else
        (cd hidden &&
          "$bin_dir/vorncom" "$name" "../classic/$base.ansi.ans" /a < /dev/null > /dev/null 2>&1
          "$bin_dir/vorncom" "$name" "../classic/$base.ans" < /dev/null > /dev/null 2>&1)
        for out in "$base.ansi.ans" "$base.ans"; do
          "$python" "$here/kept.py" expect compile "$name" "classic/$out" \
            "hidden/$name.stand-in" > "expected/$out"
        done
        "$vorn" compile -q -a -o "each/$base.ansi.ans" "$name"
        "$vorn" compile -q -o "each/$base.ans" "$name"
      fi
    done
    # All at once, in parallel, into one folder.
    if [ "$kind" = ans ]; then
      "$vorn" decompile -q -j 8 -d bulk "$@"
    else
      "$vorn" compile -q -j 8 -a --ext ansi.ans -d bulk "$@"
    fi
  )
  for name in "$@"; do
    base=${name%.*}
    if [ "$kind" = ans ]; then
      same "$folder/expected/$base.src" "$folder/each/$base.src" "decompile $name"
      same "$folder/expected/$base.src" "$folder/bulk/$(source_of "$name")" "decompile -j 8 $name"
    else
      same "$folder/expected/$base.ansi.ans" "$folder/each/$base.ansi.ans" "compile -a $name"
      same "$folder/expected/$base.ans" "$folder/each/$base.ans" "compile $name"
      same "$folder/expected/$base.ansi.ans" "$folder/bulk/$base.ansi.ans" \
        "compile -a -j 8 $name"
    fi
  done
}

# utf8_round_trip FOLDER NAME...: decompile --utf8 and compile --utf8 against the same
# without --utf8.
utf8_round_trip() {
  local folder=$1
  shift
  local name base
  (
    cd "$folder" || exit 1
    mkdir -p utf8
    "$vorn" decompile -q --utf8 -d utf8 "$@"
    for name in "$@"; do
      base=${name%.*}
      "$vorn" compile -q -a --utf8 -o "utf8/$base.via-utf8.ans" "utf8/$(source_of "$name")"
      "$vorn" decompile -q -o "utf8/$base.plain.src" "$name"
      "$vorn" compile -q -a -o "utf8/$base.plain.ans" "utf8/$base.plain.src"
    done
  )
  for name in "$@"; do
    base=${name%.*}
    compared=$((compared + 1))
    cmp -s "$folder/utf8/$base.plain.ans" "$folder/utf8/$base.via-utf8.ans" ||
      differs "--utf8 round trip of $name gives other bytes"
  done
}

# The generated inputs: long lines, every code, malformed sequences, both line ends,
# Ctrl-Z, includes, merges.
generated="$scratch/generated"
mkdir "$generated"
"$python" "$top/bench/gen.py" golden "$generated" || { echo "cli_same_bytes: gen.py failed"; exit 1; }
compare_set "$generated" ans plain.ans odd.ans ends.ans edges.ans
compare_set "$generated" src plain.src odd.src ends.src edges.src
utf8_round_trip "$generated" plain.ans odd.ans ends.ans edges.ans

if [ -d "$corpus" ]; then
  copy="$scratch/corpus"
  mkdir "$copy"
  cp "$corpus"/* "$copy/"
  names=()
  for f in "$copy"/*; do names+=("$(basename "$f")"); done
  compare_set "$copy" ans "${names[@]}"
  # Their sources, as vorn decompile writes them, compiled back both ways.
  sources=()
  for name in "${names[@]}"; do
    cp "$copy/expected/${name%.*}.src" "$copy/${name%.*}.src"
    sources+=("${name%.*}.src")
  done
  compare_set "$copy" src "${sources[@]}"
  utf8_round_trip "$copy" "${names[@]}"
else
  echo "cli_same_bytes: no corpus at $corpus, compared the generated inputs only"
fi

if [ $failures -gt 0 ]; then
  echo "cli_same_bytes: $failures difference(s) in $compared comparisons"
  exit 1
fi
echo "cli_same_bytes: $compared outputs equal"
