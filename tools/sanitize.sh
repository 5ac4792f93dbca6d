#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/
# and runs the whole test suite on it: unit tests, end-to-end cases and the script
# suites all run the sanitized programs, and any report fails the run.
#
#   tools/sanitize.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. tools/lib.sh

need_build_packages
# What the script suites need, as for the plain test run.
need_packages tmux util-linux python3-pyte dpkg-dev groff-base man-db

build=build-asan
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_SANITIZE=ON \
  -DVORN_WERROR=ON >/dev/null
cmake --build "$build" -j "$(jobs)"

# Every test process inherits these: stop at the first report, leaks included, and
# exit with a status no test expects from the programs themselves.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0:exitcode=86
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=exitcode=86
ctest --test-dir "$build" --output-on-failure -j "$(jobs)"
echo "Sanitized test run passed."
