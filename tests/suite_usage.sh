#!/usr/bin/env bash
# Every suite script, called without its arguments, prints a usage line on standard
# error and exits 2, without running anything.
#
#   suite_usage.sh
set -u
suites=$(cd "$(dirname "$0")/suites" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorn-usage.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
for script in "$suites"/*/run.sh; do
  name=$(basename "$(dirname "$script")")
  errors=$(cd "$scratch" && timeout 20 bash "$script" </dev/null 2>&1 >/dev/null)
  status=$?
  if [ $status -ne 2 ] || ! head -1 <<<"$errors" | grep -q '^usage: .*run\.sh '; then
    echo "FAIL: $name/run.sh without arguments: status $status, said:"
    sed 's/^/  /' <<<"$errors" | head -5
    failures=$((failures + 1))
  fi
done
[ $failures = 0 ] && echo "every suite script prints its usage"
exit $((failures != 0))
