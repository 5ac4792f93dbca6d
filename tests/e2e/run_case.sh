#!/usr/bin/env bash
# Runs one end-to-end case on the built programs and compares what it did.
#
#   run_case.sh [--update] BIN_DIR CASE_DIR
#
# A case folder holds:
#   args              first line: vorndec or vorncom; each further line is one word
#                     of the command line (an empty line is an empty word)
#   stdin             optional: what is typed (standard input; /dev/null without it)
#   files/            optional: copied into a fresh scratch folder, the working folder
#   setup.sh          optional: run in the scratch folder before the program
#   expected.console  the console output, byte for byte
#   expected.stderr   optional: the standard error output, byte for byte; without it,
#                     standard error must stay empty (not checked under an emulator,
#                     which may write there itself). expected.stderr.win32, if there,
#                     replaces it under an emulator (the system's error texts differ)
#   expected.status   the exit status
#   expected/         optional: each file must equal the scratch folder's file of that name
#   absent            optional: names, one a line, that must not exist afterwards
#   posix_only        optional: why the case holds on POSIX systems only; a Windows
#                     build does not run it
#   stdout_closed     optional: standard output is a pipe whose reader has already
#                     gone (as after `| head`); expected.console is then empty
# --update rewrites expected.console, expected.status, expected.stderr (written when
# there is any) and the files in expected/.
#
# A cross build runs the programs through an emulator: VORN_EMULATOR is its command
# (e.g. wine) and VORN_EXE_SUFFIX the programs' suffix (.exe). There the console's
# line end is CR LF, so every LF of expected.console that follows no CR is expected
# as CR LF (but for vorn view, --help and --version, whose output is the same bytes
# everywhere), and so of expected.stderr (but for vorn compile, decompile and check,
# whose messages are the same bytes everywhere); all else, the files written included,
# must be the same bytes.
set -u
emulator=(${VORN_EMULATOR:-})
exe_suffix=${VORN_EXE_SUFFIX:-}
update=0
if [ "${1:-}" = "--update" ]; then update=1; shift; fi
bin_dir=$(cd "$1" && pwd)
case_dir=$(cd "$2" && pwd)
name=$(basename "$case_dir")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorn-e2e.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
work="$scratch/work"
set_up_work() {
  rm -rf "$work"
  mkdir "$work"
  if [ -d "$case_dir/files" ]; then cp -a "$case_dir/files/." "$work/"; fi
  if [ -f "$case_dir/setup.sh" ]; then (cd "$work" && bash "$case_dir/setup.sh") || {
    echo "$name: setup.sh failed"; exit 1; }
  fi
}

mapfile -t lines < "$case_dir/args"
program="${lines[0]}"
words=("${lines[@]:1}")
stdin_file=/dev/null
[ -f "$case_dir/stdin" ] && stdin_file="$case_dir/stdin"

# Under wine a start fails now and then before the program runs, when wine's loader
# finds the fixed address of the shared user data taken (address space layout
# randomisation): wine's memory manager says so, and such a start is made again.
# With stdout_closed, the program's standard output is the write end of a pipe whose
# read end is closed before it starts.
closed_pipe=()
if [ -f "$case_dir/stdout_closed" ]; then
  closed_pipe=(perl -e 'pipe(my $r, my $w) or die; close $r; open(STDOUT, ">&", $w) or die;
    close $w; exec @ARGV or die')
fi
for attempt in 1 2 3; do
  set_up_work
  (cd "$work" && WINEDEBUG=-all,err+virtual "${closed_pipe[@]}" "${emulator[@]}" \
    "$bin_dir/$program$exe_suffix" "${words[@]}" < "$stdin_file" > "$scratch/console" \
    2> "$scratch/stderr")
  status=$?
  [ ${#emulator[@]} -gt 0 ] && [ ! -s "$scratch/console" ] && [ $attempt -lt 3 ] &&
    grep -q 'failed to map the shared user data' "$scratch/stderr" || break
  echo "$name: wine started nothing, run again"
done

if [ $update = 1 ]; then
  [ ${#emulator[@]} -gt 0 ] && { echo "$name: update from a native build only"; exit 1; }
  cp "$scratch/console" "$case_dir/expected.console"
  echo "$status" > "$case_dir/expected.status"
  if [ -s "$scratch/stderr" ]; then
    cp "$scratch/stderr" "$case_dir/expected.stderr"
  else
    rm -f "$case_dir/expected.stderr"
  fi
  if [ -d "$case_dir/expected" ]; then
    for f in "$case_dir/expected"/*; do cp "$work/$(basename "$f")" "$f"; done
  fi
  echo "$name: updated"
  exit 0
fi

expected_console="$case_dir/expected.console"
# vorn's own output (view, --help, --version) is the same bytes on every system; its
# conversion commands write the console.
same_bytes=0
if [ "$program" = vorn ]; then
  case "${words[0]:-}" in compile|decompile|check) ;; *) same_bytes=1 ;; esac
fi
if [ ${#emulator[@]} -gt 0 ] && [ $same_bytes = 0 ]; then
  expected_console="$scratch/expected.console"
  perl -pe 's/(?<!\r)\n/\r\n/g' "$case_dir/expected.console" > "$expected_console"
fi

failed=0
if ! cmp -s "$scratch/console" "$expected_console"; then
  echo "$name: console output differs (expected, then actual):"
  diff <(od -c "$expected_console") <(od -c "$scratch/console") | head -40
  failed=1
fi
expected_stderr="$case_dir/expected.stderr"
# vorn compile, decompile and check write their messages as the same bytes everywhere.
raw_stderr=0
if [ "$program" = vorn ]; then
  case "${words[0]:-}" in compile|decompile|check) raw_stderr=1 ;; esac
fi
if [ ${#emulator[@]} -gt 0 ]; then
  [ -f "$case_dir/expected.stderr.win32" ] && expected_stderr="$case_dir/expected.stderr.win32"
  if [ -f "$expected_stderr" ] && [ $raw_stderr = 0 ]; then
    perl -pe 's/(?<!\r)\n/\r\n/g' "$expected_stderr" > "$scratch/expected.stderr"
    expected_stderr="$scratch/expected.stderr"
  fi
fi
if [ -f "$expected_stderr" ] || [ ${#emulator[@]} -eq 0 ]; then
  [ -f "$expected_stderr" ] || expected_stderr=/dev/null
  if ! cmp -s "$scratch/stderr" "$expected_stderr"; then
    echo "$name: standard error differs (expected, then actual):"
    diff "$expected_stderr" "$scratch/stderr" | head -40
    failed=1
  fi
fi
expected_status=$(cat "$case_dir/expected.status")
if [ "$status" != "$expected_status" ]; then
  echo "$name: exit status $status, expected $expected_status"
  # Under an emulator, what went to standard error (wine's own messages too) says why.
  if [ ${#emulator[@]} -gt 0 ] && [ -s "$scratch/stderr" ]; then
    sed -n '1,12{s/^/    stderr: /;p}' "$scratch/stderr" | cat -v
  fi
  failed=1
fi
if [ -d "$case_dir/expected" ]; then
  for f in "$case_dir/expected"/*; do
    base=$(basename "$f")
    if ! cmp -s "$f" "$work/$base"; then
      echo "$name: file $base differs from expected/$base"
      failed=1
    fi
  done
fi
if [ -f "$case_dir/absent" ]; then
  while IFS= read -r base; do
    [ -z "$base" ] && continue
    if [ -e "$work/$base" ] || [ -L "$work/$base" ]; then
      echo "$name: $base exists but should not"
      failed=1
    fi
  done < "$case_dir/absent"
fi
[ $failed = 0 ] && echo "$name: ok"
exit $failed
