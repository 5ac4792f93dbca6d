#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan and UBSan) in build-fuzz/ and runs each one
# for a fixed time; fails on the first finding, which is left in build-fuzz/findings/.
#
#   tools/fuzz.sh [SECONDS_PER_TARGET] [WORKERS]      (defaults: 20 seconds, 1 worker)
#
# VORN_FUZZ_MAX_LEN (default 4096) caps the input size; corpus files are cut to it.
# Seeds: the hand-made ones in fuzz/seeds/, and the shared display-file corpus
# (../shared/corpus beside the repository) when it is there. What the fuzzer learns goes
# to build-fuzz/corpus/, never into the seed folders.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. tools/lib.sh

seconds=${1:-20}
workers=${2:-1}
need_packages cmake make
need_fuzz_packages

build=build-fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORN_FUZZ=ON -DBUILD_TESTING=OFF -DVORN_WERROR=ON >/dev/null
cmake --build "$build" -j "$(jobs)" --target fuzz_decompile fuzz_compile fuzz_text_reader \
  fuzz_view fuzz_page fuzz_utf8 fuzz_png vorndec >/dev/null

corpus_dir="$top/../shared/corpus/ansi"
mkdir -p "$build/findings"
# The compiler's seeds from the corpus: each file for the round trip, and its
# decompiled text as a source file with ANSI output.
compile_seeds="$build/seeds/fuzz_compile"
if [ -d "$corpus_dir" ] && [ ! -d "$compile_seeds" ]; then
  mkdir -p "$compile_seeds.tmp"
  for file in "$corpus_dir"/*; do
    name=$(basename "$file")
    { printf '\014\360'; cat "$file"; } > "$compile_seeds.tmp/$name.compiled"
    "$build/vorndec" "$file" "$compile_seeds.tmp/$name.src" </dev/null >/dev/null
    { printf '\001\360'; cat "$compile_seeds.tmp/$name.src"; } > "$compile_seeds.tmp/$name.source"
    rm "$compile_seeds.tmp/$name.src"
  done
  mv "$compile_seeds.tmp" "$compile_seeds"
fi

# A small quarantine: every run allocates and frees large line buffers.
# The viewer's seeds from the corpus: each file on an 80x25 screen (its first four
# bytes choose the screen, the caller and the piece size).
view_seeds="$build/seeds/fuzz_view"
if [ -d "$corpus_dir" ] && [ ! -d "$view_seeds" ]; then
  mkdir -p "$view_seeds.tmp"
  for file in "$corpus_dir"/*; do
    { printf '\117\031\000\020'; cat "$file"; } > "$view_seeds.tmp/$(basename "$file")"
  done
  mv "$view_seeds.tmp" "$view_seeds"
fi

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1:quarantine_size_mb=16
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

status=0
for target in fuzz_text_reader fuzz_decompile fuzz_compile fuzz_view fuzz_page fuzz_utf8 \
    fuzz_png; do
  work="$build/corpus/$target"
  mkdir -p "$work"
  seeds=("fuzz/seeds/$target")
  case $target in
    fuzz_compile) [ -d "$compile_seeds" ] && seeds+=("$compile_seeds")
                  dict=(-dict=fuzz/compile.dict) ;;
    fuzz_decompile) [ -d "$corpus_dir" ] && seeds+=("$corpus_dir")
                    dict=(-dict=fuzz/decompile.dict) ;;
    fuzz_view) [ -d "$view_seeds" ] && seeds+=("$view_seeds")
               dict=(-dict=fuzz/decompile.dict) ;;
    *) [ -d "$corpus_dir" ] && seeds+=("$corpus_dir")
       dict=() ;;
  esac
  parallel=()
  [ "$workers" -gt 1 ] && parallel=(-jobs="$workers" -workers="$workers")
  echo "== $target: ${seconds}s"
  if ! "$build/fuzz/$target" "${dict[@]}" "${parallel[@]}" -max_total_time="$seconds" \
      -max_len="${VORN_FUZZ_MAX_LEN:-4096}" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/findings/$target-" "$work" "${seeds[@]}" \
      >"$build/$target.log" 2>&1; then
    echo "$target: FINDING (see $build/$target.log and $build/findings/)"
    grep -E 'property failed|ERROR|SUMMARY' "$build/$target.log" | head -5 || true
    status=1
    continue
  fi
  grep -E '^stat::number_of_executed_units' "$build/$target.log" | tail -1 || true
done
[ $status = 0 ] && echo "Fuzzing found nothing."
exit $status
