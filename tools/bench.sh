#!/usr/bin/env bash
# Times vorndec, vorncom /a and vorncom on generated files against `cat in > out` of the
# same file, and measures their peak memory. Builds Release in build-bench/. cat copies
# inside the kernel where it can (copy_file_range); dd with 64 KiB blocks is shown too,
# as the copy through user memory that the programs also make.
#
#   tools/bench.sh [SIZE...]     sizes as bench/gen.py reads them; default 1M 8M 32M 128M
#
# BENCH_RUNS sets the timed runs per command (default 7, after one warm-up run). The
# inputs are generated once into build-bench/data and reused. Console output goes to
# /dev/null; each output file is removed before every run, so no question is asked.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. tools/lib.sh

need_build_packages
need_packages hyperfine time python3

runs=${BENCH_RUNS:-7}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1M 8M 32M 128M)

build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(jobs)" --target vorndec vorncom >/dev/null
data="$build/data"
mkdir -p "$data"

generate() {  # KIND SIZE FILE
  [ -f "$3" ] || python3 bench/gen.py "$1" "$2" "$3"
}

# peak_rss PROGRAM WORD...: the peak resident set size in KiB.
peak_rss() {
  local out=$data/rss.out
  rm -f "$out"
  /usr/bin/time -f %M -o "$data/rss.txt" "$@" >/dev/null </dev/null
  cat "$data/rss.txt"
}

dec="$top/$build/vorndec"
com="$top/$build/vorncom"
results="$data/results.tsv"
: > "$results"

generate compiled 1K "$data/compiled-1K.ans"
generate source 1K "$data/source-1K.src"
rss_small_dec=$(peak_rss "$dec" "$data/compiled-1K.ans" "$data/rss.out")
rss_small_com_a=$(peak_rss "$com" "$data/source-1K.src" "$data/rss.out" /a)
rss_small_com=$(peak_rss "$com" "$data/source-1K.src" "$data/rss.out")
rss_small_cat=$(peak_rss cat "$data/compiled-1K.ans")

for size in "${sizes[@]}"; do
  compiled="$data/compiled-$size.ans"
  source="$data/source-$size.src"
  generate compiled "$size" "$compiled"
  generate source "$size" "$source"
  out="$data/out"
  hyperfine --style none --warmup 1 --runs "$runs" --prepare "rm -f $out" \
    --export-json "$data/times-$size.json" \
    -n cat "cat $compiled > $out" \
    -n dd "dd if=$compiled of=$out bs=64K status=none" \
    -n vorndec "$dec $compiled $out" \
    -n "vorncom /a" "$com $source $out /a" \
    -n vorncom "$com $source $out" >/dev/null
  bytes=$(stat -c %s "$compiled")
  for row in "cat|$rss_small_cat|cat $compiled" \
             "vorndec|$rss_small_dec|$dec $compiled $data/rss.out" \
             "vorncom /a|$rss_small_com_a|$com $source $data/rss.out /a" \
             "vorncom|$rss_small_com|$com $source $data/rss.out"; do
    IFS='|' read -r name small command <<< "$row"
    # shellcheck disable=SC2086
    rss=$(peak_rss $command)
    printf '%s\t%s\t%s\t%s\t%s\n' "$size" "$name" "$bytes" "$rss" "$small" >> "$results"
  done
done

python3 - "$data" "$results" <<'EOF'
import json, sys
data, results = sys.argv[1], sys.argv[2]
rows = [line.rstrip("\n").split("\t") for line in open(results)]
medians = {}
for size in dict.fromkeys(r[0] for r in rows):
    for result in json.load(open(f"{data}/times-{size}.json"))["results"]:
        medians[(size, result["command"])] = result["median"]
print(f"{'size':>6}  {'program':<11} {'median s':>9} {'x cat':>6} {'x dd':>6} {'MiB/s':>8} "
      f"{'RSS KiB':>8} {'1K RSS':>7} {'+KiB':>6}")
for size, name, size_bytes, rss, small in rows:
    median = medians[(size, name)]
    ratio = median / medians[(size, "cat")]
    ratio_dd = median / medians[(size, "dd")]
    rate = int(size_bytes) / median / (1 << 20)
    print(f"{size:>6}  {name:<11} {median:9.4f} {ratio:6.2f} {ratio_dd:6.2f} {rate:8.1f} "
          f"{rss:>8} {small:>7} {int(rss) - int(small):>6}")
EOF
