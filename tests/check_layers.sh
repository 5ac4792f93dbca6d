#!/usr/bin/env bash
# Holds every #include of the sources to the layers of src/CMakeLists.txt: a folder may
# include only itself and the folders it USES (its tests also those of TEST_USES), each in
# a lower layer; an entry point only the folders its program links.
#
#   tests/check_layers.sh LAYERS_FILE SRC_DIR
#
# LAYERS_FILE is written by the configure step (vorn_layers.txt in the build folder).
# Prints every include that breaks a rule and exits 1; exits 0 when there is none.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 LAYERS_FILE SRC_DIR" >&2
  exit 2
fi
layers_file=$1
src=$2

declare -A layer uses test_uses program_uses
while read -r kind name rank rest; do
  [ -n "$kind" ] || continue
  deps=${rest%%:*}
  extra=${rest#*:}
  case $kind in
    folder) layer[$name]=$rank; uses[$name]=" $deps "; test_uses[$name]=" $extra " ;;
    program) program_uses[$name]=" $deps " ;;
  esac
done < "$layers_file"

faults=0
fault() {
  echo "$*"
  faults=$((faults + 1))
}

# The table itself: every use points down, and every folder has a library.
for folder in "${!layer[@]}"; do
  for used in ${uses[$folder]} ${test_uses[$folder]}; do
    if [ -z "${layer[$used]:-}" ]; then
      fault "src/CMakeLists.txt: $folder uses $used, which is no library"
    elif [[ " ${uses[$folder]} " == *" $used "* ]] && [ "${layer[$used]}" -ge "${layer[$folder]}" ]; then
      fault "src/CMakeLists.txt: $folder (layer ${layer[$folder]}) uses $used (layer ${layer[$used]}), which is not below it"
    fi
  done
done
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  [ -n "${layer[$folder]:-}" ] || fault "src/$folder: no library in src/CMakeLists.txt"
done

# The project's includes of one file: the folder of each `#include "folder/file.h"`.
included_folders() {
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"/]*\)\/[^"]*".*/\1/p' "$1" | sort -u
}

for dir in "$src"/*/; do
  folder=$(basename "$dir")
  [ -n "${layer[$folder]:-}" ] || continue
  for file in "$dir"*.h "$dir"*.cc; do
    [ -e "$file" ] || continue
    relative=${file#"$src"/}
    if [ -n "${program_uses[$relative]:-}" ]; then
      allowed="$folder ${program_uses[$relative]}"
    elif [[ $file == *_test.cc ]]; then
      allowed="$folder ${uses[$folder]} ${test_uses[$folder]}"
    else
      allowed="$folder ${uses[$folder]}"
    fi
    for used in $(included_folders "$file"); do
      # Only the project's folders; "gtest/gtest.h" and the like are not ours.
      [ -n "${layer[$used]:-}" ] || continue
      if [[ " $allowed " != *" $used "* ]]; then
        fault "src/$relative includes $used/, which $folder does not use" \
          "(allowed: $(echo $allowed | tr -s ' '))"
      fi
    done
  done
done

if [ "$faults" -ne 0 ]; then
  echo "$faults include(s) break the layers; see src/CMakeLists.txt and CONTRIBUTING.md"
  exit 1
fi
