#!/usr/bin/env bash
# Both programs on inputs of every shape, each compared with the same conversion
# through a 17-byte writer buffer and one-byte reads (vorn_small_buffers): single lines
# of 1, 4 and 16 MiB (plain text, dense codes, dense colour keywords with /a, long
# include lines joined into the main line), many short lines, and lines that end just
# before, on and just after the ends of the reader's and the writer's buffers. Where
# the output is easy to work out, it is also compared with that.
#
#   run.sh BIN_DIR
set -uo pipefail
. "$(dirname "$0")/../lib.sh"
suite_start BIN_DIR "$@"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorn-long-lines.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
python3 "$here/generate.py" "$scratch" || exit 1

failures=0
fail() {
  echo "FAIL [$*]"
  failures=$((failures + 1))
}

while read -r program input output switches; do
  what="$program $input $switches"
  # shellcheck disable=SC2086
  (cd "$scratch" && "$bin_dir/$program" "$input" "$output" $switches \
    </dev/null >"$output.console" 2>&1)
  status=$?
  [ $status = 0 ] || { fail "$what: exit status $status"; sed -n '1,5p' "$scratch/$output.console"; }
  small=$program
  case " $switches " in *" /a "*) small=vorncom/a ;; esac
  (cd "$scratch" && "$bin_dir/vorn_small_buffers" "$small" "$input" "$output.small" \
    >/dev/null) || fail "$what: the small-buffer run failed"
  cmp -s "$scratch/$output" "$scratch/$output.small" || {
    fail "$what: differs from the run through small buffers"
    cmp "$scratch/$output" "$scratch/$output.small" | head -n 1
  }
  if [ -e "$scratch/$output.expected" ]; then
    cmp -s "$scratch/$output" "$scratch/$output.expected" ||
      fail "$what: not the output worked out for it"
  fi
  rm -f "$scratch/$output" "$scratch/$output.small"
done <"$scratch/runs"

if [ $failures -ne 0 ]; then
  echo "long_lines: $failures check(s) failed"
  exit 1
fi
echo "long_lines: $(wc -l <"$scratch/runs") runs, all equal to the small-buffer runs"
