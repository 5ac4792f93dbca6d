#!/usr/bin/env bash
# Holds every need_packages call of the suites and tools to the package lists of
# tools/lib.sh: a call under tests/ may name only packages of the full test command's
# list (it installs them all before the first test runs), one under tools/ a package of
# that list or of the benchmarks' list; and the README's table of what the full test
# command installs to the first list.
#
#   check_packages.sh ROOT      (ROOT: the repository, or a tree laid out like it)
set -uo pipefail
root=${1:?usage: check_packages.sh ROOT}
. "$root/tools/lib.sh"

declare -A in_test_list in_bench_list
for package in "${vorn_test_packages[@]}"; do in_test_list[$package]=1; done
for package in "${vorn_bench_packages[@]}"; do in_bench_list[$package]=1; done

failures=0
# calls FILE: each need_packages call of FILE, its continued lines joined and comments
# left out, as "LINE WORD..." with the words up to the first one that ends the command.
calls() {
  awk '
    { line = (held == "" ? FNR : held_line); text = held $0 }
    /\\$/ { if (held == "") held_line = FNR; held = substr(text, 1, length(text) - 1) " "; next }
    { held = ""
      sub(/(^|[ \t])#.*/, "", text)
      sub(/^[ \t]+/, "", text)
      n = split(text, words, /[ \t]+/)
      for (i = 1; i <= n; i++) {
        # Only a call: the first word of a command, not a word of a text.
        if (words[i] != "need_packages") continue
        if (i > 1 && words[i - 1] !~ /^(if|!|then|else|do|&&|\|\||;|\{)$/) continue
        out = line
        for (j = i + 1; j <= n; j++) {
          if (words[j] ~ /^(\|\||&&|;|\||then)$/ || words[j] ~ /^[0-9]*[<>]/) break
          if (words[j] ~ /[;)\047"]/) break
          out = out " " words[j]
        }
        print out
      }
    }' "$1"
}

while IFS= read -r -d '' file; do
  relative=${file#"$root"/}
  case $relative in tools/lib.sh) continue ;; esac
  while read -r line words; do
    for package in $words; do
      case $package in *'$'*) continue ;; esac
      if [ -n "${in_test_list[$package]:-}" ]; then continue; fi
      if [[ $relative == tools/* ]] && [ -n "${in_bench_list[$package]:-}" ]; then continue; fi
      if [[ $relative == tools/* ]]; then
        echo "$relative:$line: $package is in neither package list of tools/lib.sh"
      else
        echo "$relative:$line: $package is not in the test command's list (vorn_test_packages)"
      fi
      failures=$((failures + 1))
    done
  done < <(calls "$file")
done < <(find "$root/tests" "$root/tools" -type f -name '*.sh' -print0 | sort -z)

# The README's table of what the full test command installs names the same packages.
readme=$root/README.md
if [ -f "$readme" ]; then
  declare -A in_readme
  while read -r package; do in_readme[$package]=1; done < <(
    sed -n '/^### What the full test command installs/,/^### /p' "$readme" | grep '^| ' |
      sed -n 's/^|[^|]*| *\(.*\) *|$/\1/p' | grep -o '`[^`]*`' | tr -d '`' | tr ' ' '\n' |
      grep -v '^$')
  for package in "${vorn_test_packages[@]}"; do
    if [ -z "${in_readme[$package]:-}" ]; then
      echo "README.md: $package of the test command's list is missing from its table"
      failures=$((failures + 1))
    fi
  done
  for package in "${!in_readme[@]}"; do
    [[ $package == libclang-* ]] && continue
    if [ -z "${in_test_list[$package]:-}" ]; then
      echo "README.md: its table names $package, which the test command's list does not hold"
      failures=$((failures + 1))
    fi
  done
fi

[ "$failures" -eq 0 ] && echo "Every need_packages call names a listed package."
[ "$failures" -eq 0 ]
