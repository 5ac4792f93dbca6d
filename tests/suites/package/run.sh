#!/usr/bin/env bash
# Builds the Debian package from a fresh Release build, and checks what it and
# `cmake --install` put in place: the programs, their manual pages (gzip'd, with the
# project's version, free of formatter warnings), the shell completions, the copyright
# file and changelog; the package's control fields and version; lintian's verdict (no
# error, no warning; every tag is shown); and that the installed programs convert the
# bundled examples exactly as the programs under test do.
#
#   run.sh BIN_DIR
#
# Exits 77 (skipped) when the Debian packaging tools are not there and cannot be
# installed. Installs lintian when it is missing and the run has root rights.
set -uo pipefail
. "$(dirname "$0")/../lib.sh"
suite_start BIN_DIR "$@"

for tool in cmake cpack dpkg-deb gzip; do
  if ! command -v "$tool" >/dev/null; then
    suite_missing "$tool is not installed: package test skipped"
  fi
done
. "$top/tools/lib.sh"
if ! need_packages lintian; then
  suite_missing "lintian is not installed: package test skipped"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorn-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The version as CMakeLists.txt states it: the number and the stage after it.
number=$(sed -n 's/^project(vorn VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
stage=$(sed -n 's/^set(VORN_RELEASE_STAGE \([A-Za-z]*\))$/\1/p' "$top/CMakeLists.txt")
[ -n "$number" ] || { echo "no project version in CMakeLists.txt"; exit 1; }
shown_version=$number$stage
version=$number${stage:+~${stage,,}}

build="$scratch/build"
if ! cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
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
expect_field Recommends fonts-pc
expect_field Maintainer "The vorn developers <maintainers@vorn.invalid>"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no Description"
depends=$(dpkg-deb -f "$deb" Depends)
# Every shared library a packaged program loads comes from a package it depends on.
needed_packages=$(for program in "$build"/vorn "$build"/vorndec "$build"/vorncom; do
  objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }'
done | sort -u | while read -r library; do
  path=$(ldconfig -p | awk -v l="$library" '$1 == l { print $NF; exit }')
  # dpkg knows a library by the path its package installed, which may be a link.
  [ -n "$path" ] && { dpkg -S "$path" || dpkg -S "$(readlink -f "$path")"; } 2>/dev/null |
    head -n 1 | cut -d: -f1
done | sort -u)
[ -n "$needed_packages" ] || fail "no shared library found for the programs"
for package in libc6 $needed_packages; do
  tr ',' '\n' <<< "$depends" | sed 's/(.*//; s/ //g' | grep -qxF "$package" ||
    fail "Depends \"$depends\" lacks $package"
done

# --- lintian: every tag is shown; an error or a warning fails.
echo "lintian tags of $(basename "$deb"):"
# lintian leaves a database file of its own (mldbm-*) in the temporary folder of each
# run: here that is the scratch folder, which goes at the end.
TMPDIR=$scratch lintian --no-override --display-info --pedantic "$deb" > "$scratch/lintian.log" 2>&1
grep -v 'running with root privileges' "$scratch/lintian.log" | sed 's/^/  /'
grep -q '^[EIPWX]: \|^N: ' "$scratch/lintian.log" || echo "  (none)"
grep -q '^[EW]: ' "$scratch/lintian.log" && fail "lintian reports errors or warnings"

# What the repository says is installed: the programs that were built, every page
# under man/, every script under completions/, the copyright file and changelog.
expected_files=$(
  for program in vorn vorncom vorndec; do
    [ -x "$bin_dir/$program" ] && echo "usr/bin/$program"
  done
  for page in "$top"/man/*.[1-9]; do
    echo "usr/share/man/man${page##*.}/$(basename "$page").gz"
  done
  for script in "$top"/completions/bash/*; do
    [ -f "$script" ] && echo "usr/share/bash-completion/completions/$(basename "$script")"
  done
  for script in "$top"/completions/zsh/*; do
    [ -f "$script" ] && echo "usr/share/zsh/vendor-completions/$(basename "$script")"
  done
  for script in "$top"/completions/fish/*; do
    [ -f "$script" ] && echo "usr/share/fish/vendor_completions.d/$(basename "$script")"
  done
  echo usr/share/doc/vorn/changelog.gz
  echo usr/share/doc/vorn/copyright
)
expected_files=$(LC_ALL=C sort <<< "$expected_files")

# check_tree ROOT WHAT: the files installed under ROOT/usr, their pages and programs.
check_tree() {
  local root=$1 what=$2
  local files
  files=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
  [ "$files" = "$expected_files" ] ||
    fail "$what installs:"$'\n'"$(diff <(echo "$expected_files") <(echo "$files"))"
  local program source page
  for program in $(grep '^usr/bin/' <<< "$expected_files" | sed 's|.*/||'); do
    [ -x "$root/usr/bin/$program" ] || fail "$what: usr/bin/$program is not executable"
  done
  for source in "$top"/man/*.[1-9]; do
    page="$root/usr/share/man/man${source##*.}/$(basename "$source").gz"
    [ -f "$page" ] || continue
    gzip -t "$page" 2>/dev/null || fail "$what: $(basename "$page") is not gzip'd"
    # The page as written, with the project's version in its title line. sed reads the
    # whole page: after head, gzip could die of a closed pipe, which pipefail reports.
    gzip -dc "$page" | sed -n 1p | grep -qF "\"vorn $shown_version\"" ||
      fail "$what: $(basename "$page") title line: $(gzip -dc "$page" | head -1)"
    cmp -s <(gzip -dc "$page" | tail -n +2) <(tail -n +2 "$source") ||
      fail "$what: $(basename "$page") is not man/$(basename "$source")"
    if command -v groff >/dev/null; then
      local warnings
      warnings=$(gzip -dc "$page" | groff -man -ww -z 2>&1)
      [ -z "$warnings" ] ||
        fail "$what: $(basename "$source") gives formatter warnings:"$'\n'"$warnings"
    fi
    if command -v man >/dev/null; then
      MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^NAME" ||
        fail "$what: man does not render $(basename "$page")"
    fi
  done
  for script in "$root"/usr/share/bash-completion/completions/*; do
    [ -f "$script" ] || continue
    bash -n "$script" 2>/dev/null || fail "$what: $(basename "$script") is no bash script"
    grep -q "^complete .* $(basename "$script")\$" "$script" ||
      fail "$what: $(basename "$script") completes no command of its name"
  done
  local doc=$root/usr/share/doc/vorn
  if [ -f "$doc/copyright" ]; then
    head -1 "$doc/copyright" |
      grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
      fail "$what: the copyright file is not in the machine-readable format"
    # The licence of LICENSE, with its holder, for every file not named otherwise.
    local holder
    holder=$(sed -n 's/^Copyright (c) //p' "$top/LICENSE")
    grep -A2 -x 'Files: \*' "$doc/copyright" | tr '\n' '|' |
      grep -qxF "Files: *|Copyright: $holder|License: MIT|" ||
      fail "$what: the copyright file does not give every other file to $holder under MIT"
  fi
  if [ -f "$doc/changelog.gz" ] && command -v dpkg-parsechangelog >/dev/null; then
    local logged
    gzip -dc "$doc/changelog.gz" > "$scratch/changelog"
    logged=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version 2>&1)
    [ "$logged" = "$version" ] ||
      fail "$what: the changelog's version is \"$logged\", expected \"$version\""
  fi
  # The banner shows the version; so does --version.
  local banner
  banner=$("$root/usr/bin/vorncom" one_word < /dev/null)
  grep -qF -- "- version $shown_version" <<< "$banner" ||
    fail "$what: the banner does not show version $shown_version:"$'\n'"$banner"
  local said
  for program in $(grep '^usr/bin/' <<< "$expected_files" | sed 's|.*/||'); do
    said=$("$root/usr/bin/$program" --version < /dev/null 2>&1 | head -1)
    case $said in
      "$program "*) [ "$said" = "$program $shown_version" ] ||
        fail "$what: $program --version says \"$said\", expected \"$program $shown_version\"" ;;
    esac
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
      cp "$top/examples/welcome.ans" "$top/examples/menu.src" \
        "$top/examples/header.src" "$scratch/$side/"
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

# The maintainer is a cache variable; the changelog's sign-off follows it.
maintainer="Package Tester <tester@example.org>"
if cmake -S "$top" -B "$build" -DVORN_DEBIAN_MAINTAINER="$maintainer" \
    > "$scratch/reconfigure.log" 2>&1 &&
  cmake --build "$build" > "$scratch/rebuild.log" 2>&1 &&
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/packages2" \
    > "$scratch/cpack2.log" 2>&1; then
  deb=$(echo "$scratch"/packages2/*.deb)
  expect_field Maintainer "$maintainer"
  rm -rf "$scratch/deb-root2"
  dpkg-deb -x "$deb" "$scratch/deb-root2"
  gzip -dc "$scratch/deb-root2/usr/share/doc/vorn/changelog.gz" | grep -q "^ -- $maintainer  " ||
    fail "the changelog is not signed by $maintainer"
else
  cat "$scratch"/re*.log "$scratch/cpack2.log"
  fail "building the package with VORN_DEBIAN_MAINTAINER set"
fi

if [ $failures -ne 0 ]; then
  echo "package: $failures check(s) failed"
  exit 1
fi
echo "package: all checks passed ($(basename "$deb"))"
