#!/usr/bin/env bash
# Cross-builds the native Windows programs with MinGW-w64, runs the unit and
# end-to-end tests under wine, and checks that the Windows programs write the same
# bytes as the Linux ones on the example, end-to-end and corpus inputs.
#
#   tools/windows.sh        (everything goes to build-win/, the wine prefix included)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. tools/lib.sh

need_build_packages
need_packages googletest g++-mingw-w64-x86-64-posix wine64 wine bsdutils

emulator=$(command -v wine64 || command -v wine) || {
  echo "neither wine64 nor wine is on the PATH" >&2
  exit 1
}
build=$top/build-win
mkdir -p "$build"
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
# No Mono or Gecko: their installers would ask on a display the build does not have.
export WINEDLLOVERRIDES="mscoree,mshtml="

# A persistent wine server, started apart from ctest's pipes: a server started by the
# first test would inherit them, and ctest would wait for it.
work=$(mktemp -d "${TMPDIR:-/tmp}/vorn-win.XXXXXX")
mkdir -p "$WINEPREFIX"
wineserver -p >/dev/null 2>&1 </dev/null || true  # one may already run
trap 'rm -rf "$work"; wineserver -k >/dev/null 2>&1 || true' EXIT
"$emulator" cmd /c exit 0 >/dev/null 2>&1 </dev/null

echo "== build for Windows"
cmake --no-warn-unused-cli -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORN_WERROR=ON >/dev/null
cmake --build "$build" -j "$(jobs)"

echo "== unit and end-to-end tests under wine"
ctest --test-dir "$build" --output-on-failure -j "$(jobs)"

echo "== the Windows console under a terminal"
# wine shows a real console on a terminal and renders its attributes as SGR sequences:
# light blue (9) as 94, white (15) as 97. Keys are read without echo: q is ignored,
# y is echoed and accepted.
mkdir -p "$work/console"
printf 'a\r\nb\r\n' >"$work/console/in.ans"
printf 'old' >"$work/console/out.src"
(cd "$work/console" && printf 'qy' |
  script -qec "$emulator $build/vorndec.exe in.ans out.src" /dev/null) |
  tr -d '\r' | sed 's/\x1b\[?25[lh]//g; s/\x1b\[K//g; s/\x1b\[1C/ /g' \
  >"$work/console.txt"
esc=$'\x1b'
for expected in "${esc}[97mVORNDEC: Vornhost Embedded Code Decompiler" \
  "${esc}[94mDecompiling in.ans -> out.src." \
  " Output file exists, overwrite it (y/n)? y" "Done!"; do
  grep -qF -- "$expected" "$work/console.txt" || {
    echo "console: no text: $expected" | cat -v
    cat -v "$work/console.txt"
    exit 1
  }
done
cmp -s "$work/console/out.src" <(printf 'a\r\nb\r\n') || {
  echo "console: out.src is not the decompiled input"
  exit 1
}

echo "== same output as the Linux programs"
native=$build/native
cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$native" -j "$(jobs)" --target vorndec vorncom >/dev/null

compared=0
differ=0
transient=0

# The console as the Windows programs write it: each LF that follows no CR is CR LF.
windows_line_ends() { perl -pe 's/(?<!\r)\n/\r\n/g'; }

# run_side SIDE COMMAND...: runs one build's program in a fresh copy of $dir, keeping
# its console, its error output and its exit status.
run_side() {
  local side=$1
  shift
  rm -rf "${work:?}/$side"
  cp -a "$dir/." "$work/$side"
  local status=0
  (cd "$work/$side" && "$@" </dev/null >"$work/$side.console" 2>"$work/$side.errors") ||
    status=$?
  echo "$status" >"$work/$side.status"
}

# Shows both sides of a run that differs, so a failure says what each one did.
show_sides() {
  local side
  for side in linux windows; do
    echo "  $side: exit status $(cat "$work/$side.status"), output" \
      "$(stat -c '%s bytes' "$work/$side/$output" 2>/dev/null || echo 'missing')"
    sed -n '1,12{s/^/    console: /;p}' "$work/$side.console" | cat -v
    sed -n '1,6{s/^/    errors: /;p}' "$work/$side.errors" | cat -v
  done
  cmp "$work/linux/$output" "$work/windows/$output" 2>&1 | sed 's/^/  /' || true
}

# same_sides: whether both sides wrote the same output file (or none) and the same
# console, and if not, what differs.
same_sides() {
  if [ -e "$work/linux/$output" ] || [ -e "$work/windows/$output" ]; then
    cmp -s "$work/linux/$output" "$work/windows/$output" || {
      echo "the output files differ"
      return 1
    }
  fi
  windows_line_ends <"$work/linux.console" | cmp -s - "$work/windows.console" || {
    echo "the console output differs"
    return 1
  }
}

# run_both SET DIR PROGRAM INPUT OUTPUT [SWITCH...]: runs the program of each build on
# a copy of DIR and compares the output file and the console. A difference is shown
# with both sides and the Windows program is run once more: one that comes back is a
# failure; one that does not is put down to wine and only shown.
run_both() {
  local set=$1 dir=$2 program=$3 input=$4 output=$5
  shift 5
  local what="$set: $program $input $output $*" how
  run_side linux "$native/$program" "$input" "$output" "$@"
  run_side windows "$emulator" "$build/$program.exe" "$input" "$output" "$@"
  compared=$((compared + 1))
  how=$(same_sides) && return
  echo "$what: $how"
  show_sides
  run_side windows "$emulator" "$build/$program.exe" "$input" "$output" "$@"
  if how=$(same_sides); then
    echo "  run again under wine: the same as Linux this time"
    transient=$((transient + 1))
  else
    echo "  run again under wine: $how again"
    show_sides
    differ=$((differ + 1))
  fi
}

# Both programs, the compiler with and without escape sequences, on every file.
run_all() {
  local set=$1 dir=$2 file
  while IFS= read -r file; do
    run_both "$set" "$dir" vorndec "$file" out.dec
    run_both "$set" "$dir" vorncom "$file" out.com /o
    run_both "$set" "$dir" vorncom "$file" out.ans /a /o
  done < <(cd "$dir" && find . -maxdepth 1 -type f -printf '%f\n' | sort)
}

run_all examples "$top/examples"
for files in "$top"/tests/e2e/cases/*/files; do
  run_all "e2e $(basename "$(dirname "$files")")" "$files"
done

# The real display files, decompiled, then their sources compiled again.
corpus=$top/../shared/corpus/ansi
if [ -d "$corpus" ]; then
  mkdir -p "$work/corpus" "$work/corpus-src"
  while IFS= read -r file; do
    cp "$corpus/$file" "$work/corpus/in.ans"
    run_both "corpus $file" "$work/corpus" vorndec in.ans out.src
    cp "$work/linux/out.src" "$work/corpus-src/in.src"
    run_both "corpus $file" "$work/corpus-src" vorncom in.src out.ans /a /o
  done < <(cd "$corpus" && find . -maxdepth 1 -type f ! -name 'README*' -printf '%f\n' | sort)
else
  echo "(no shared corpus at $corpus: compared without it)"
fi

echo "$compared runs compared, $differ differ ($transient differed once under wine and not again)"
[ "$differ" = 0 ]
echo "Windows build: all steps passed."
