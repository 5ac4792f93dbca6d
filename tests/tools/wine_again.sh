#!/usr/bin/env bash
# Runs a unit test program under wine: wine_again.sh WINE PROGRAM ARGS...
#
# Now and then wine fails to start a process before it runs: its loader finds the fixed
# address of the shared user data taken (address space layout randomisation), says so
# through its memory manager's errors and exits. Such a start (no output from the
# program, that message from wine) is made again, twice at most; any other run is
# passed on as it is, its output, its errors and its exit status.
set -u
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorn-wine.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
for attempt in 1 2 3; do
  WINEDEBUG=-all,err+virtual "$@" >"$scratch/out" 2>"$scratch/err"
  status=$?
  [ ! -s "$scratch/out" ] && [ $attempt -lt 3 ] &&
    grep -q 'failed to map the shared user data' "$scratch/err" || break
  echo "wine started nothing (exit status $status), run again" >&2
done
cat "$scratch/out"
cat "$scratch/err" >&2
exit "$status"
