#!/usr/bin/env bash
# The layer check on small trees: it passes a tree that keeps the layers, and names the
# file of each kind of break.
set -uo pipefail
check=$(cd "$(dirname "$0")" && pwd)/check_layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# case NAME EXPECTED_STATUS EXPECTED_TEXT: runs the check on $work/NAME.
run_case() {
  local name=$1 status=$2 text=$3 out got
  out=$(bash "$check" "$work/$name/layers.txt" "$work/$name/src" 2>&1)
  got=$?
  if [ "$got" -ne "$status" ] || [[ $out != *"$text"* ]]; then
    echo "FAIL $name: status $got (wanted $status), output:"
    echo "$out"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

# make_tree NAME: text at the bottom, shell above it, one program.
make_tree() {
  local root=$work/$1
  mkdir -p "$root/src/text" "$root/src/shell"
  printf 'folder text 0  : \nfolder shell 3 text : \nprogram shell/x_main.cc 6 shell text :\n' \
    > "$root/layers.txt"
  printf '#include "text/a.h"\n#include <string>\n' > "$root/src/text/a.cc"
  printf '#include "text/a.h"\n#include "shell/b.h"\n' > "$root/src/shell/b.cc"
  printf '#include "shell/b.h"\n#include "gtest/gtest.h"\n' > "$root/src/shell/b_test.cc"
  printf '#include "shell/b.h"\n' > "$root/src/shell/x_main.cc"
}

make_tree clean
run_case clean 0 ""

make_tree low_includes_high
printf '#include "shell/b.h"\n' > "$work/low_includes_high/src/text/c.h"
run_case low_includes_high 1 "src/text/c.h includes shell/"

make_tree test_reaches_up
printf '  #  include "shell/b.h"  // spaced\n' > "$work/test_reaches_up/src/text/a_test.cc"
run_case test_reaches_up 1 "src/text/a_test.cc includes shell/"

make_tree use_points_up
printf 'folder text 0 shell : \nfolder shell 3 text : \n' > "$work/use_points_up/layers.txt"
run_case use_points_up 1 "text (layer 0) uses shell (layer 3)"

make_tree folder_without_library
mkdir -p "$work/folder_without_library/src/extra"
run_case folder_without_library 1 "src/extra: no library"

make_tree program_not_linked
printf '#include "text/a.h"\n' >> "$work/program_not_linked/src/shell/x_main.cc"
printf 'folder text 0  : \nfolder shell 3 text : \nprogram shell/x_main.cc 6 shell :\n' \
  > "$work/program_not_linked/layers.txt"
run_case program_not_linked 1 "src/shell/x_main.cc includes text/"

[ "$failures" -eq 0 ]
