# Helpers for the suite of vorn's commands for scripts: one scratch folder per case, a
# run of vorn with its standard output, standard error and status kept, and checks.
# Sourced by run.sh, which sets bin_dir and here (its folder) first.

root=$(mktemp -d "${TMPDIR:-/tmp}/vorn-cli.XXXXXX")
cleanup() {
  for m in "$root"/*/full; do mountpoint -q "$m" 2>/dev/null && umount "$m"; done
  chmod -R u+rwX "$root" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
chmod 755 "$root"

failures=0
case_name=""
case_failed=0
work=""
status=""

suite_unprivileged "$root" vorn

fail() {
  echo "$case_name: $*"
  case_failed=1
}

# begin NAME: a fresh, empty working folder for the case, made the current one.
begin() {
  finish
  case_name=$1
  case_failed=0
  work="$root/$case_name"
  mkdir -m 755 "$work"
  cd "$work" || exit 1
}

finish() {
  [ -z "$case_name" ] && return
  if [ $case_failed = 0 ]; then echo "$case_name: ok"; else failures=$((failures + 1)); fi
  case_name=""
}

# put FILE TEXT: TEXT with printf's backslash escapes (\r, \033, \x1a), folders made.
put() { mkdir -p "$(dirname "$1")"; printf '%b' "$2" > "$1"; }

# run [--user] [--stdin FILE] WORD...: vorn with those words; standard output goes to
# ../NAME.out, standard error to ../NAME.err, the status to $status.
run() {
  local as_user=() dir=$bin_dir input=/dev/null
  while :; do
    case $1 in
      --user) as_user=("${unprivileged[@]}"); dir=$user_bin_dir; shift ;;
      --stdin) input=$2; shift 2 ;;
      *) break ;;
    esac
  done
  "${as_user[@]}" "$dir/vorn" "$@" < "$input" > "$work.out" 2> "$work.err"
  status=$?
}

expect_status() {
  [ "$status" = "$1" ] || fail "status $status, expected $1"
}

# expect_err TEXT: standard error is exactly TEXT (printf escapes).
expect_err() {
  if ! cmp -s <(printf '%b' "$1") "$work.err"; then
    fail "standard error differs (expected, then actual):"
    printf '%b' "$1" | sed 's/^/    /'
    echo "  ----"
    sed 's/^/    /' "$work.err"
  fi
}

expect_no_out() { [ -s "$work.out" ] && fail "standard output not empty"; return 0; }

# expect_file FILE TEXT: FILE holds exactly TEXT.
expect_file() {
  if [ ! -f "$1" ]; then fail "$1 missing"; return; fi
  cmp -s <(printf '%b' "$2") "$1" || fail "$1 differs from what was expected"
}

# expect_same FILE1 FILE2
expect_same() {
  cmp -s "$1" "$2" || fail "$1 and $2 differ"
}

expect_absent() {
  local f
  for f in "$@"; do
    if [ -e "$f" ] || [ -L "$f" ]; then fail "$f exists but should not"; fi
  done
}

# No temporary file of an output is left anywhere below the working folder.
expect_no_temporaries() {
  local left
  left=$(find . -name '.*.??????' 2>/dev/null)
  [ -n "$left" ] && fail "temporary files left: $left"
  return 0
}

# classic PROGRAM IN OUT [SWITCH...]: the classic program's output, for comparison.
classic() {
  local program=$1 in=$2 out=$3
  shift 3
  "$bin_dir/$program" "$in" "$out" "$@" < /dev/null > /dev/null
}
