#!/usr/bin/env bash
# Builds everything and runs every test: the unit, end-to-end and suite tests, a build
# without zlib, the same tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# a short run of each fuzz target, and the Windows build under wine. Installs what the
# tests need when it is missing: every package of tools/lib.sh's list, before the first
# step.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. tools/lib.sh

# step NAME: starts a step; the time of each one is shown at the end.
times=()
step_name=
step_start=$SECONDS
step() {
  [ -n "$step_name" ] && times+=("$step_name $(((SECONDS - step_start) / 60))m$(((SECONDS - step_start) % 60))s")
  step_name=$1
  step_start=$SECONDS
  [ -n "$1" ] && echo "== $1"
  return 0
}

step "installing what the tests need"
# Every package of every step, in one apt-get (the list and what each is for: tools/lib.sh).
need_test_packages
# Everything is installed now: a suite may skip only for want of the shared corpus, and
# need_packages fails at once, naming the package, instead of installing it.
export VORN_ALL_SUITES=1
# An apt-get that fails loudly, first on the PATH of every step below: an install from
# inside a test fails on every machine, not only on one that lacks the package.
no_apt=$(mktemp -d "${TMPDIR:-/tmp}/vorn-no-apt.XXXXXX")
trap 'rm -rf "$no_apt"' EXIT
for tool in apt-get apt; do
  printf '#!/bin/sh\necho "%s: %s" >&2\nexit 100\n' "$tool" \
    "no installs during the tests: add the package to tools/lib.sh" > "$no_apt/$tool"
  chmod +x "$no_apt/$tool"
done
export PATH="$no_apt:$PATH"

step "build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_WERROR=ON >/dev/null
cmake --build build -j "$(jobs)"
ctest --test-dir build --output-on-failure -j "$(jobs)"

step "a build without zlib"
bash tools/without_zlib.sh

step "sanitized build and tests"
bash tools/sanitize.sh

step "fuzzing, a short fixed time per target"
bash tools/fuzz.sh 20

step "Windows build under wine"
bash tools/windows.sh

step ""
printf '  %s\n' "${times[@]}"
echo "All test steps passed in $((SECONDS / 60))m$((SECONDS % 60))s."
