#!/usr/bin/env bash
# Times vorndec, vorncom /a and vorncom on generated files against `cat in > out` of the
# same file, and measures their peak memory. Builds Release in build-bench/. cat copies
# inside the kernel where it can (copy_file_range); dd with 64 KiB blocks is shown too,
# as the copy through user memory that the programs also make, and `cat` of a file of
# each program's output size, the least that writing that output costs.
#
#   tools/bench.sh [SIZE...]     sizes as bench/gen.py reads them; default 1M 8M 32M 128M
#
# Per size, one hyperfine run holds every command, console to /dev/null: the copies,
# the three conversions, and the Debian-packaged converters a sysop could use instead
# (ansi2txt and ansi2html of colorized-logs, aha, ansifilter) on the compiled file; aha
# stops with a failure at the first host code it cannot read, after writing its page.
# A second run, inside a tmux session, times each conversion with its console the
# terminal beside the same command with its console to /dev/null. Last, a 4 KiB display
# file is converted against `cp` of it, which shows what starting a program costs.
#
# BENCH_RUNS sets the timed runs per command (default 7, after one warm-up run; four times
# as many for files up to 8 MiB),
# BENCH_SMALL_RUNS those of the 4 KiB run (default 300), and BENCH_CPUS a CPU list for
# taskset to pin every run to (e.g. 8-14). The inputs are generated once into
# build-bench/data and reused. Each output file is removed before every run, so no
# question is asked.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. tools/lib.sh

need_build_packages
need_packages hyperfine time python3 tmux colorized-logs aha ansifilter

runs=${BENCH_RUNS:-7}
small_runs=${BENCH_SMALL_RUNS:-300}
pin=()
[ -z "${BENCH_CPUS:-}" ] || pin=(taskset -c "$BENCH_CPUS")
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1M 8M 32M 128M)

build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(jobs)" --target vorndec vorncom >/dev/null
data="$top/$build/data"
mkdir -p "$data"

generate() {  # KIND SIZE FILE
  [ -f "$3" ] || python3 bench/gen.py "$1" "$2" "$3"
}

# peak_rss INPUT PROGRAM WORD...: the peak resident set size in KiB of the program
# with its standard input from INPUT.
peak_rss() {
  local input=$1
  shift
  rm -f "$data/rss.out"
  /usr/bin/time -f %M -o "$data/rss.txt" "$@" >/dev/null 2>&1 <"$input" || true
  tail -n 1 "$data/rss.txt"
}

dec="$top/$build/vorndec"
com="$top/$build/vorncom"
out="$data/out"
results="$data/results.tsv"
: > "$results"
tty_results="$data/tty.tsv"
: > "$tty_results"

generate compiled 1K "$data/compiled-1K.ans"
generate source 1K "$data/source-1K.src"
declare -A small_rss
small_rss[cat]=$(peak_rss /dev/null cat "$data/compiled-1K.ans")
small_rss[vorndec]=$(peak_rss /dev/null "$dec" "$data/compiled-1K.ans" "$data/rss.out")
small_rss[vorncom /a]=$(peak_rss /dev/null "$com" "$data/source-1K.src" "$data/rss.out" /a)
small_rss[vorncom]=$(peak_rss /dev/null "$com" "$data/source-1K.src" "$data/rss.out")
small_rss[ansi2txt]=$(peak_rss "$data/compiled-1K.ans" ansi2txt)
small_rss[ansi2html]=$(peak_rss "$data/compiled-1K.ans" ansi2html)
small_rss[aha]=$(peak_rss "$data/compiled-1K.ans" aha)
small_rss[ansifilter]=$(peak_rss "$data/compiled-1K.ans" ansifilter)

# in_tmux NAME COMMAND...: runs the command in a detached tmux session of 80 by 25,
# whose terminal is its standard output, and waits for it to end.
in_tmux() {
  local name=$1
  shift
  local script="$data/tmux-$name.sh"
  { printf '%q ' "$@"; printf '\ntmux wait-for -S %q\n' "vorn-bench-$name"; } > "$script"
  tmux -L vorn-bench new-session -d -x 80 -y 25 -s "$name" "bash $script"
  tmux -L vorn-bench wait-for "vorn-bench-$name"
}

for size in "${sizes[@]}"; do
  compiled="$data/compiled-$size.ans"
  source="$data/source-$size.src"
  generate compiled "$size" "$compiled"
  generate source "$size" "$source"
  # Files of each program's output size, for the floor rows.
  rm -f "$data/dec-$size.out" "$data/com-a-$size.out" "$data/com-$size.out"
  "$dec" "$compiled" "$data/dec-$size.out" >/dev/null 2>&1
  "$com" "$source" "$data/com-a-$size.out" /a >/dev/null 2>&1
  "$com" "$source" "$data/com-$size.out" >/dev/null 2>&1
  # Files of a few MiB take milliseconds, near the shell's start-up that hyperfine takes
  # off: more runs for them.
  size_runs=$runs
  [ "$(stat -c %s "$compiled")" -gt $((8 << 20)) ] || size_runs=$((runs * 4))
  "${pin[@]}" hyperfine --style none --warmup 1 --runs "$size_runs" --prepare "rm -f $out" \
    --export-json "$data/times-$size.json" \
    -n cat "cat $compiled > $out" \
    -n dd "dd if=$compiled of=$out bs=64K status=none" \
    -n vorndec "$dec $compiled $out" \
    -n "cat vorndec's output" "cat $data/dec-$size.out > $out" \
    -n "vorncom /a" "$com $source $out /a" \
    -n "cat vorncom /a's output" "cat $data/com-a-$size.out > $out" \
    -n vorncom "$com $source $out" \
    -n "cat vorncom's output" "cat $data/com-$size.out > $out" \
    -n ansi2txt "ansi2txt < $compiled > $out" \
    -n ansi2html "ansi2html < $compiled > $out" \
    -n aha "aha < $compiled > $out 2>/dev/null || true" \
    -n ansifilter "ansifilter < $compiled > $out" >/dev/null
  # The console a terminal: hyperfine leaves the commands' output where it is.
  in_tmux "tty-$size" "${pin[@]}" hyperfine --style none --warmup 1 --runs "$size_runs" \
    --output inherit --prepare "rm -f $out" --export-json "$data/tty-$size.json" \
    -n "vorndec null" "$dec $compiled $out > /dev/null 2>&1" \
    -n "vorndec tty" "$dec $compiled $out" \
    -n "vorncom /a null" "$com $source $out /a > /dev/null 2>&1" \
    -n "vorncom /a tty" "$com $source $out /a" \
    -n "vorncom null" "$com $source $out > /dev/null 2>&1" \
    -n "vorncom tty" "$com $source $out"
  [ -s "$data/tty-$size.json" ] || { echo "the run in tmux failed" >&2; exit 1; }
  in_bytes=$(stat -c %s "$compiled")
  for row in "cat|/dev/null|cat $compiled" \
             "vorndec|/dev/null|$dec $compiled $data/rss.out" \
             "vorncom /a|/dev/null|$com $source $data/rss.out /a" \
             "vorncom|/dev/null|$com $source $data/rss.out" \
             "ansi2txt|$compiled|ansi2txt" "ansi2html|$compiled|ansi2html" \
             "aha|$compiled|aha" "ansifilter|$compiled|ansifilter"; do
    IFS='|' read -r name input command <<< "$row"
    # shellcheck disable=SC2086
    rss=$(peak_rss "$input" $command)
    printf '%s\t%s\t%s\t%s\t%s\n' "$size" "$name" "$in_bytes" "$rss" \
      "${small_rss[$name]}" >> "$results"
  done
done

# A 4 KiB display file and source file, against cp: mostly the cost of starting.
generate compiled 4K "$data/compiled-4K.ans"
generate source 4K "$data/source-4K.src"
"${pin[@]}" hyperfine -N --style none --warmup 20 --runs "$small_runs" --prepare "rm -f $out" \
  --export-json "$data/times-4K.json" \
  -n cp "cp $data/compiled-4K.ans $out" \
  -n vorndec "$dec $data/compiled-4K.ans $out" \
  -n "vorncom /a" "$com $data/source-4K.src $out /a" \
  -n vorncom "$com $data/source-4K.src $out" >/dev/null

python3 - "$data" "$results" "${sizes[@]}" <<'EOF'
import json, os, sys
data, results, sizes = sys.argv[1], sys.argv[2], sys.argv[3:]

def medians(name):
    return {r["command"]: r["median"] for r in json.load(open(f"{data}/{name}.json"))["results"]}

def ratio(a, b):
    # hyperfine takes the shell's start-up off each time; on a busy machine a time
    # under a millisecond can come out as nothing.
    return f"{a / b:6.2f}" if a > 0 and b > 0 else f"{'n/a':>6}"

load = open("/proc/loadavg").read().split()[:3]
print(f"{os.cpu_count()} CPUs, load average {' '.join(load)} at the end")
rows = [line.rstrip("\n").split("\t") for line in open(results)]
print(f"{'size':>6}  {'program':<11} {'median s':>9} {'x cat':>6} {'x dd':>6} {'x out':>6} "
      f"{'MiB/s':>8} {'RSS KiB':>8} {'1K RSS':>7} {'+KiB':>6} {'tty s':>8} {'x null':>6}")
for size in sizes:
    times = medians(f"times-{size}")
    tty = medians(f"tty-{size}")
    for row_size, name, size_bytes, rss, small in rows:
        if row_size != size:
            continue
        median = times[name]
        floor = times.get(f"cat {name}'s output")
        x_out = ratio(median, floor) if floor is not None else f"{'':6}"
        tty_s, x_null = f"{'':8}", f"{'':6}"
        if f"{name} tty" in tty:
            tty_s = f"{tty[name + ' tty']:8.4f}"
            x_null = ratio(tty[name + " tty"], tty[name + " null"])
        rate = f"{int(size_bytes) / median / (1 << 20):8.1f}" if median > 0 else f"{'n/a':>8}"
        print(f"{size:>6}  {name:<11} {median:9.4f} {ratio(median, times['cat'])} "
              f"{ratio(median, times['dd'])} {x_out} {rate} {rss:>8} {small:>7} "
              f"{int(rss) - int(small):>6} {tty_s} {x_null}".rstrip())
    for name in ("vorndec", "vorncom /a", "vorncom"):
        floor = times[f"cat {name}'s output"]
        print(f"{size:>6}  {'cat of ' + name + ' output':<23} {floor:9.4f} "
              f"{ratio(floor, times['cat'])}")
small = medians("times-4K")
print(f"{'4K':>6}  {'program':<11} {'median ms':>9} {'x cp':>6}")
for name, median in small.items():
    print(f"{'4K':>6}  {name:<11} {median * 1000:9.3f} {ratio(median, small['cp'])}")
EOF
