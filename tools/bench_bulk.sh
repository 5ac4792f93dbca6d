#!/usr/bin/env bash
# Bulk conversion: times `vorn compile` over many small source files against a shell
# loop that runs vorncom once per file and against `cp -r` of the same tree (the least
# that reading and writing every file costs), and the same for decompiling. Builds
# Release in build-bench/.
#
#   tools/bench_bulk.sh [COUNT]     default 10000 files
#
# The files are like the shared corpus's display files and their sources: sizes of 1 to
# 16 KiB (the corpus averages 13 KiB), CR LF lines of 60 to 200 bytes with colours,
# cursor moves and host codes (bench/gen.py's lines, seeded, so every run converts the
# same bytes). BENCH_RUNS sets the timed runs per command (default 5, after a warm-up).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. tools/lib.sh

need_build_packages
need_packages hyperfine python3

count=${1:-10000}
runs=${BENCH_RUNS:-5}
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(jobs)" --target vorn vorncom vorndec >/dev/null
data="$build/bulk-$count"
if [ ! -f "$data/done" ]; then
  rm -rf "$data"
  mkdir -p "$data/src" "$data/ans"
  python3 - "$data" "$count" <<'PY'
import os, sys
sys.path.insert(0, "bench")
import gen
folder, count = sys.argv[1], int(sys.argv[2])
rng = gen.Rng(16)
for i in range(count):
    size = 1024 + rng.below(15 * 1024)
    for kind, make in (("src", gen.source_line), ("ans", gen.compiled_line)):
        data = bytearray()
        while len(data) < size:
            data += make(rng, 60 + rng.below(141)) + gen.CR_LF
        with open(os.path.join(folder, kind, "f%05d.%s" % (i, kind)), "wb") as f:
            f.write(data)
PY
  touch "$data/done"
fi
vorn="$top/$build/vorn"
com="$top/$build/vorncom"
dec="$top/$build/vorndec"
out="$data/out"
total=$(du -sb "$data/src" | cut -f1)
echo "$count source files, $((total / 1024)) KiB; $(nproc) processors"

hyperfine --style basic --warmup 1 --runs "$runs" --prepare "rm -rf $out; mkdir $out" \
  --export-markdown "$data/compile.md" \
  -n "vorn compile -a -j $(nproc)" "$vorn compile -a -q -d $out -r $data/src" \
  -n "vorn compile -a -j 1" "$vorn compile -a -q -j 1 -d $out -r $data/src" \
  -n "shell loop over vorncom /a" \
  "for f in $data/src/*.src; do b=\${f##*/}; $com \$f $out/\${b%.src}.ans /a /o >/dev/null; done" \
  -n "cp -r" "cp -r $data/src $out/src"
hyperfine --style basic --warmup 1 --runs "$runs" --prepare "rm -rf $out; mkdir $out" \
  --export-markdown "$data/decompile.md" \
  -n "vorn decompile -j $(nproc)" "$vorn decompile -q -d $out -r $data/ans" \
  -n "vorn decompile -j 1" "$vorn decompile -q -j 1 -d $out -r $data/ans" \
  -n "shell loop over vorndec" \
  "for f in $data/ans/*.ans; do b=\${f##*/}; $dec \$f $out/\${b%.ans}.src </dev/null >/dev/null; done" \
  -n "cp -r" "cp -r $data/ans $out/ans"
cat "$data/compile.md" "$data/decompile.md"
