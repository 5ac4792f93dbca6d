#!/usr/bin/env bash
# Builds everything and runs every test: the unit, end-to-end and suite tests, the
# same again under AddressSanitizer and UndefinedBehaviorSanitizer, a short run of each
# fuzz target, and the Windows build under wine. Installs what the tests need when it
# is missing.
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
need_build_packages
# tmux: the terminal test; util-linux: setpriv for the fault tests' unprivileged runs;
# python3-pyte: the screen comparisons; dpkg-dev, groff-base, man-db: the package and
# its manual pages; chromium, python3-pil, fonts-pc: the HTML pages in a browser.
need_packages tmux util-linux python3 python3-pyte dpkg-dev groff-base man-db \
  chromium python3-pil fonts-pc
# Everything a suite needs is installed now: a suite may skip only for want of the
# shared corpus.
export VORN_ALL_SUITES=1

step "build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_WERROR=ON >/dev/null
cmake --build build -j "$(jobs)"
ctest --test-dir build --output-on-failure -j "$(jobs)"

step "sanitized build and tests"
bash tools/sanitize.sh

step "fuzzing, a short fixed time per target"
need_fuzz_packages
bash tools/fuzz.sh 20

step "Windows build under wine"
bash tools/windows.sh

step ""
printf '  %s\n' "${times[@]}"
echo "All test steps passed in $((SECONDS / 60))m$((SECONDS % 60))s."
