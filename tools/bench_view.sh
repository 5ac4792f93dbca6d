#!/usr/bin/env bash
# Times vorn view on a generated colour-heavy compiled file and measures its peak
# memory beside that of a 1 KiB file; then the image of --png: an 80x25 screen of real
# art (tests/data/ansilove) against --text of it, and a canvas of 255 columns and 6000
# rows against the page of --html. Builds Release in build-bench/ as tools/bench.sh
# does, and shares its generated inputs.
#
#   tools/bench_view.sh [SIZE...]     sizes as bench/gen.py reads them; default 1M 8M
#
# BENCH_RUNS sets the timed runs per command (default 10, after one warm-up run). The
# CPU time is the mean user plus system time of the runs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. tools/lib.sh

need_build_packages
need_packages hyperfine time python3

runs=${BENCH_RUNS:-10}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1M 8M)

build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(jobs)" --target vorn >/dev/null
data="$build/data"
mkdir -p "$data"
vorn="$top/$build/vorn"

generate() {  # SIZE FILE
  [ -f "$2" ] || python3 bench/gen.py compiled "$1" "$2"
}

peak_rss() {
  /usr/bin/time -f %M -o "$data/rss.txt" "$@" >/dev/null </dev/null
  cat "$data/rss.txt"
}

generate 1K "$data/compiled-1K.ans"
results="$data/view-results.tsv"
: > "$results"
for size in "${sizes[@]}"; do
  file="$data/compiled-$size.ans"
  generate "$size" "$file"
  for mode in "--rows 25" "--rows 0"; do
    name="view --text $mode"
    # shellcheck disable=SC2086
    hyperfine --style none --warmup 1 --runs "$runs" -N \
      --export-json "$data/view-$size-${mode// /}.json" \
      -n "$name" "$vorn view --text $mode $file" >/dev/null
    # shellcheck disable=SC2086
    rss=$(peak_rss "$vorn" view --text $mode "$file")
    # shellcheck disable=SC2086
    small=$(peak_rss "$vorn" view --text $mode "$data/compiled-1K.ans")
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$size" "$name" "$(stat -c %s "$file")" \
      "$data/view-$size-${mode// /}.json" "$rss" "$small" >> "$results"
  done
done

# The images. The canvas: bands of shades and blocks with the row's number.
art="$top/tests/data/ansilove/bs-ansilove.ans"
canvas="$data/canvas-255x6000.ans"
[ -f "$canvas" ] || python3 - "$canvas" <<'PY'
import sys
with open(sys.argv[1], "wb") as out:
    for row in range(6000):
        shades = bytes([0xB0 + row % 3, 0xDB, 0xDC, 0xDF]) * 60
        out.write(b"\x1b[%d;%d;%dm" % (row % 2, 31 + row % 7, 40 + row // 7 % 8) + shades +
                  b"%8d   " % row + b"\r\n")
PY
images="$data/view-images.tsv"
: > "$images"
image() {  # NAME WORDS...
  local name=$1
  shift
  hyperfine --style none --warmup 2 --runs "$runs" -N --export-json "$data/image.json" \
    -n "$name" "$vorn view $*" >/dev/null
  printf '%s\t%s\t%s\n' "$name" "$(python3 -c 'import json, sys
r = json.load(open(sys.argv[1]))["results"][0]
print("%.4f\t%.1f" % (r["median"], (r["user"] + r["system"]) * 1000))' "$data/image.json")" \
    "$(peak_rss "$vorn" view "$@")" >> "$images"
}
image "80x25 --text" --text --ice "$art"
image "80x25 --png" --png "$data/art.png" --ice "$art"
image "80x25 --png --cell-width 9" --png "$data/art.png" --cell-width 9 --ice "$art"
image "255x6000 --html" --html "$data/canvas.html" --cols 255 --rows 0 "$canvas"
image "255x6000 --png" --png "$data/canvas.png" --cols 255 --rows 0 "$canvas"

python3 - "$results" <<'PY'
import json, sys
print(f"{'size':>6}  {'command':<22} {'median s':>9} {'CPU ms':>7} {'MiB/s':>7} "
      f"{'RSS KiB':>8} {'1K RSS':>7} {'+KiB':>6}")
for line in open(sys.argv[1]):
    size, name, size_bytes, times, rss, small = line.rstrip("\n").split("\t")
    result = json.load(open(times))["results"][0]
    cpu = result["user"] + result["system"]
    print(f"{size:>6}  {name:<22} {result['median']:9.4f} {cpu * 1000:7.1f} "
          f"{int(size_bytes) / result['median'] / (1 << 20):7.1f} {rss:>8} {small:>7} "
          f"{int(rss) - int(small):>6}")
PY
printf '\n%-28s %9s %7s %8s\n' "image" "median s" "CPU ms" "RSS KiB"
while IFS=$'\t' read -r name median cpu rss; do
  printf '%-28s %9s %7s %8s\n' "$name" "$median" "$cpu" "$rss"
done < "$images"
