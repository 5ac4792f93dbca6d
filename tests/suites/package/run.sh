#!/usr/bin/env bash
# Builds the Debian package from a fresh Release build, and checks what it and
# `cmake --install` put in place: the two programs, their manual pages (gzip'd, and
# free of formatter warnings), the package's control fields, and that the installed
# programs convert the bundled examples exactly as the programs under test do.
#
#   run.sh BIN_DIR
#
# Exits 77 (skipped) when the Debian packaging tools are not there.
set -uo pipefail
bin_dir=$(cd "$1" && pwd)
repo=$(cd "$(dirname "$0")/../../.." && pwd)

for tool in cmake cpack dpkg-deb gzip; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed: package test skipped"
    exit 77
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorn-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

version=$(sed -n 's/^project(vorn VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
[ -n "$version" ] || { echo "no project version in CMakeLists.txt"; exit 1; }

build="$scratch/build"
if ! cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF \
    > "$scratch/configure.log" 2>&1 ||
  ! cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" > "$scratch/build.log" 2>&1 ||
  ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/packages" \
    > "$scratch/cpack.log" 2>&1; then
  cat "$scratch"/*.log
  echo "FAIL: building the package"
  exit 1
fi

debs=("$scratch"/packages/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  ls -l "$scratch/packages"
  echo "FAIL: expected one .deb"
  exit 1
fi
deb=${debs[0]}
arch=$(dpkg-deb -f "$deb" Architecture)
[ "$(basename "$deb")" = "vorn_${version}_${arch}.deb" ] ||
  fail "package file name $(basename "$deb")"

# --- The control fields.
expect_field() {  # FIELD VALUE
  local got
  got=$(dpkg-deb -f "$deb" "$1")
  [ "$got" = "$2" ] || fail "$1 is \"$got\", expected \"$2\""
}
expect_field Package vorn
expect_field Version "$version"
expect_field Section utils
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no Description"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6; do
  tr ',' '\n' <<< "$depends" | sed 's/(.*//; s/ //g' | grep -qxF "$library" ||
    fail "Depends \"$depends\" lacks $library"
done

# check_tree ROOT WHAT: the files installed under ROOT/usr, their pages and programs.
check_tree() {
  local root=$1 what=$2
  local expected_files=$'usr/bin/vorncom\nusr/bin/vorndec\nusr/share/man/man1/vorncom.1.gz\nusr/share/man/man1/vorndec.1.gz'
  local files
  files=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
  [ "$files" = "$expected_files" ] || fail "$what installs:"$'\n'"$files"
  local program page
  for program in vorncom vorndec; do
    [ -x "$root/usr/bin/$program" ] || fail "$what: usr/bin/$program is not executable"
    page="$root/usr/share/man/man1/$program.1.gz"
    [ -f "$page" ] || continue
    gzip -t "$page" 2>/dev/null || fail "$what: $program.1.gz is not gzip'd"
    cmp -s <(gzip -dc "$page") "$repo/man/$program.1" ||
      fail "$what: $program.1.gz is not man/$program.1"
    if command -v groff >/dev/null; then
      local warnings
      warnings=$(gzip -dc "$page" | groff -man -ww -z 2>&1)
      [ -z "$warnings" ] || fail "$what: $program.1 gives formatter warnings:"$'\n'"$warnings"
    fi
    if command -v man >/dev/null; then
      MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^NAME" ||
        fail "$what: man does not render $program.1.gz"
    fi
  done
  check_conversions "$root/usr/bin" "$what"
}

# check_conversions DIR WHAT: the programs in DIR and those under test give the same
# console text, status and output file for each example run.
check_conversions() {
  local installed=$1 what=$2
  local run words side status
  local runs=("vorndec welcome.ans welcome.src"
              "vorncom menu.src menu.ans /a"
              "vorncom menu.src menu.ans")
  for run in "${runs[@]}"; do
    read -r -a words <<< "$run"
    for side in installed built; do
      rm -rf "$scratch/$side"
      mkdir "$scratch/$side"
      cp "$repo/examples/welcome.ans" "$repo/examples/menu.src" \
        "$repo/examples/header.src" "$scratch/$side/"
      local program_dir=$installed
      [ $side = built ] && program_dir=$bin_dir
      (cd "$scratch/$side" &&
        "$program_dir/${words[0]}" "${words[@]:1}" < /dev/null > console)
      echo "$?" > "$scratch/$side/status"
    done
    diff -r "$scratch/installed" "$scratch/built" > /dev/null ||
      fail "$what: '$run' differs from the programs under test"
    [ "$(cat "$scratch/built/status")" = 0 ] || fail "'$run' exited $(cat "$scratch/built/status")"
    [ -s "$scratch/built/${words[2]}" ] || fail "'$run' wrote no ${words[2]}"
  done
}

dpkg-deb -x "$deb" "$scratch/deb-root"
check_tree "$scratch/deb-root" "the package"

DESTDIR="$scratch/destdir" cmake --install "$build" --prefix /usr > "$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "cmake --install"; }
check_tree "$scratch/destdir" "cmake --install"

if [ $failures -ne 0 ]; then
  echo "package: $failures check(s) failed"
  exit 1
fi
echo "package: all checks passed ($(basename "$deb"))"
