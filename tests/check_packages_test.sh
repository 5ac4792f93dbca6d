#!/usr/bin/env bash
# The package check on small trees with the real lists: it passes calls that keep to
# them, and names the file, line and package of each call that does not.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=$here/check_packages.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# run_case NAME EXPECTED_STATUS EXPECTED_TEXT...: runs the check on $work/NAME; the output
# must hold each EXPECTED_TEXT.
run_case() {
  local name=$1 status=$2 out got text
  shift 2
  out=$(bash "$check" "$work/$name" 2>&1)
  got=$?
  for text in "$@"; do
    [[ $out == *"$text"* ]] || got="$got, without '$text'"
  done
  if [ "$got" != "$status" ]; then
    echo "FAIL $name: status $got (wanted $status), output:"
    echo "$out"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

# make_tree NAME: the real lists, no calls yet.
make_tree() {
  mkdir -p "$work/$1/tools" "$work/$1/tests/suites/s"
  cp "$here/../tools/lib.sh" "$work/$1/tools/lib.sh"
}

make_tree keeps
cat > "$work/keeps/tests/suites/s/run.sh" <<'SH'
# need_packages hyperfine: a comment does not count
if ! need_packages lintian; then exit 77; fi
need_packages tmux util-linux \
  zsh || exit 1
echo "need_packages anything"
SH
printf 'need_packages hyperfine time python3\n' > "$work/keeps/tools/bench_x.sh"
run_case keeps 0 "Every need_packages call"

make_tree bench_in_suite
printf 'need_packages tmux hyperfine || exit 1\n' > "$work/bench_in_suite/tests/suites/s/run.sh"
run_case bench_in_suite 1 "tests/suites/s/run.sh:1: hyperfine is not in the test command's list"

make_tree unlisted_in_tool
printf 'x=1\nneed_packages cmake \\\n  left-pad\n' > "$work/unlisted_in_tool/tools/t.sh"
run_case unlisted_in_tool 1 "tools/t.sh:2: left-pad is in neither package list"

make_tree each_named
printf 'need_packages foo && need_packages bar\n' > "$work/each_named/tests/suites/s/run.sh"
run_case each_named 1 "s/run.sh:1: foo is not" "s/run.sh:1: bar is not"

# The README's table: the real one passes; one without a package of the list, or with a
# package the list does not hold, is named.
make_tree readme_table
cp "$here/../README.md" "$work/readme_table/README.md"
run_case readme_table 0 "Every need_packages call"
make_tree readme_table_differs
sed -e '/^### What the full test command installs/,/^### /s/ lintian`/`/' \
  -e '/^### What the full test command installs/,/^### /s/`zsh`/`zsh left-pad`/' \
  "$here/../README.md" > "$work/readme_table_differs/README.md"
run_case readme_table_differs 1 "lintian of the test command's list is missing" \
  "names left-pad, which the test command's list does not hold"

# Under the full test command a missing package fails the call at once, names the
# package, and runs no apt-get (one that records its runs is first on the PATH).
mkdir -p "$work/bin"
printf '#!/bin/sh\necho ran >> "%s/apt-ran"\n' "$work" > "$work/bin/apt-get"
chmod +x "$work/bin/apt-get"
out=$(PATH="$work/bin:$PATH" VORN_ALL_SUITES=1 bash -c \
  '. "$1/../tools/lib.sh"; need_packages coreutils vorn-no-such-package' _ "$here" 2>&1)
status=$?
if [ "$status" -ne 1 ] || [[ $out != *"vorn-no-such-package"* ]] ||
  [[ $out == *coreutils* ]] || [ -e "$work/apt-ran" ]; then
  echo "FAIL missing_under_full_run: status $status, apt-get run: $([ -e "$work/apt-ran" ] &&
    echo yes || echo no), output:"
  echo "$out"
  failures=$((failures + 1))
else
  echo "ok   missing_under_full_run"
fi

[ "$failures" -eq 0 ] && echo "All package check cases passed."
[ "$failures" -eq 0 ]
