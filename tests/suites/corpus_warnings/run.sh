#!/usr/bin/env bash
# False alarms of the compiler's warnings: real display files, decompiled and compiled
# back, are sources without mistakes, so every warning on them is a false alarm. It
# runs on the bundled ansilove examples and on every file of the shared corpus.
#
#   run.sh BIN_DIR
#
# A warning counts as reviewed when its line ("FILE.src:LINE: warning: TEXT", FILE
# the corpus file's name) is in the file "reviewed" beside this script; every other
# one fails the suite, and so does a reviewed line that no longer comes. Exits 77
# (skipped) after the bundled examples when the corpus is not there.
set -u
. "$(dirname "$0")/../lib.sh"
suite_start BIN_DIR "$@"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorn-corpus-warnings.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
: > warnings

# check FILE...: decompiles and compiles each file, keeping the compiler's warnings.
check() {
  local file name
  for file in "$@"; do
    [ -f "$file" ] || continue
    name=$(basename "$file")
    # A folder each: the bundled examples are in the corpus too.
    count=$((count + 1))
    mkdir "$count"
    cp "$file" "$count/$name"
    (cd "$count" && "$bin_dir/vorndec" "$name" "$name.src" </dev/null >/dev/null) \
      2>>warnings || { echo "vorndec $name: exit status $?"; exit 1; }
    (cd "$count" && "$bin_dir/vorncom" "$name.src" "$name.again" /a </dev/null >/dev/null) \
      2>>warnings || { echo "vorncom $name.src: exit status $?"; exit 1; }
  done
}

count=0
check "$top"/tests/data/ansilove/*.ans
have_corpus=0
if [ -d "$corpus" ]; then
  have_corpus=1
  check "$corpus"/*
else
  echo "No corpus at $corpus: only the bundled examples are checked."
fi

# vorn's own warnings about a source's bytes (text after its Ctrl-Z that is no SAUCE
# record and no padding; UTF-8 read without --utf8) never come on a decompiled file, in
# either form of the source. A UTF-8 source checked without --utf8 is the mistake they
# are there for.
mkdir vorn plain utf8
for file in "$top"/tests/data/ansilove/*.ans "$corpus"/*; do
  [ -f "$file" ] && cp "$file" vorn/
done
"$bin_dir/vorn" decompile -q -d plain vorn/* || { echo "vorn decompile failed"; exit 1; }
"$bin_dir/vorn" decompile -q --utf8 -d utf8 vorn/* || { echo "vorn decompile --utf8 failed"; exit 1; }
"$bin_dir/vorn" check plain/* 2> vorn-plain.txt
"$bin_dir/vorn" check --utf8 utf8/* 2> vorn-utf8.txt
"$bin_dir/vorn" check utf8/* 2> vorn-utf8-as-cp437.txt
bytes_warnings='copied as it is, not compiled|did you mean --utf8'
while IFS= read -r line; do
  echo "false alarm of vorn check: $line"
  failed_vorn=1
done < <(grep -hE "$bytes_warnings" vorn-plain.txt vorn-utf8.txt)
grep -q 'did you mean --utf8' vorn-utf8-as-cp437.txt ||
  { echo "vorn check of UTF-8 sources without --utf8: no warning"; failed_vorn=1; }

reviewed="$here/reviewed"
sort warnings > found
grep -v '^#' "$reviewed" | grep -v '^$' | sort > expected
failed=${failed_vorn:-0}
while IFS= read -r line; do
  echo "false alarm: $line"
  failed=1
done < <(comm -23 found expected)
if [ $have_corpus = 1 ]; then
  while IFS= read -r line; do
    echo "reviewed warning no longer given (remove it from $reviewed): $line"
    failed=1
  done < <(comm -13 found expected)
fi
echo "$count files decompiled and compiled: $(wc -l < found) warning(s)," \
  "$(comm -12 found expected | wc -l) of them reviewed."
[ $failed = 0 ] && [ $have_corpus = 0 ] && exit 77
exit $failed
