# Helpers for the fault suite: one scratch folder per case, a run of one program with
# a fault arranged around it, and checks of what the run did. Sourced by run.sh, which
# sets bin_dir and here (its folder) first.

root=$(mktemp -d "${TMPDIR:-/tmp}/vorn-faults.XXXXXX")
trap 'chmod -R u+rwX "$root" 2>/dev/null; rm -rf "$root"' EXIT
# The unprivileged user must reach the case folders.
chmod 755 "$root"

failures=0
case_name=""
case_failed=0
stderr_checked=0
work=""
status=""

# The unreadable-file cases run as "nobody" when root; anyone else is refused already.
suite_unprivileged "$root" vorndec vorncom
if [ ${#unprivileged[@]} -gt 0 ] && ! "${unprivileged[@]}" test -x "$root"; then
  echo "uid 65534 cannot enter $root: set TMPDIR to a folder open to all users"
  exit 1
fi

# hand_to_user: lets the unprivileged user create files in the working folder.
hand_to_user() {
  [ ${#unprivileged[@]} -gt 0 ] && chown 65534:65534 "$work"
  return 0
}

fail() {
  echo "$case_name: $*"
  case_failed=1
}

# begin NAME: a fresh, empty working folder for the case NAME, made the current one.
begin() {
  finish
  case_name=$1
  case_failed=0
  stderr_checked=0
  work="$root/$case_name"
  mkdir -m 755 "$work"
  cd "$work" || exit 1
}

# Reports the case that is open, if any. A case that did not look at standard error
# expects it empty.
finish() {
  [ -z "$case_name" ] && return
  if [ $stderr_checked = 0 ] && [ -s "$root/$case_name.stderr" ]; then
    fail "unexpected standard error: $(head -3 "$root/$case_name.stderr")"
  fi
  if [ $case_failed = 0 ]; then
    echo "$case_name: ok"
  else
    failures=$((failures + 1))
  fi
  case_name=""
}

# put FILE TEXT: writes TEXT into FILE, with printf's backslash escapes (\r, \0, \033).
put() { printf '%b' "$2" > "$1"; }

# big FILE BYTES: one line of BYTES x characters, with its CR LF.
big() { { head -c "$2" /dev/zero | tr '\0' x; printf '\r\n'; } > "$1"; }

# Every entry below the working folder, with its type, mode, size, modification time,
# link target and checksum: what "nothing was changed" compares. The time shows a file
# that was emptied and written again with the same bytes.
snapshot() {
  (cd "$work" && find . -mindepth 1 -printf '%p %y %m %s %T@ %l\n' | LC_ALL=C sort |
    while read -r path type rest; do
      sum=-
      [ "$type" = f ] && sum=$(sha256sum < "$path" | cut -c1-64)
      echo "$path $type $rest $sum"
    done)
}

# run [--keys TEXT | --stdin PATH] [--as-user] [--stdout closed|no-reader|reader-quits]
#     PROGRAM WORD...
# Runs PROGRAM in the working folder. TEXT (printf escapes), or the file PATH, is
# standard input, which is otherwise empty. --as-user drops to the unprivileged user. For --stdout:
#   closed        standard output is closed;
#   no-reader     standard output is a pipe whose reader has already gone;
#   reader-quits  a pipe whose reader takes the first 10 bytes and quits, and only
#                 then is TEXT typed, so the program is waiting when the pipe breaks.
# Without it the console is captured whole. Sets status.
run() {
  local keys="" stdout=capture stdin="$root/$case_name.keys"
  local -a wrapper=()
  while :; do
    case $1 in
      --keys) keys=$2; shift 2 ;;
      --stdin) stdin=$2; shift 2 ;;
      --as-user) wrapper=("${unprivileged[@]}"); shift ;;
      --stdout) stdout=$2; shift 2 ;;
      *) break ;;
    esac
  done
  local program=$bin_dir/$1
  [ ${#wrapper[@]} -gt 0 ] && program=$user_bin_dir/$1
  shift
  # Whatever signal handling this script inherited, the program starts with SIGPIPE
  # at its default, so a program that relied on it would die of the signal.
  wrapper=(env --default-signal=PIPE "${wrapper[@]}")
  printf '%b' "$keys" > "$root/$case_name.keys"
  snapshot > "$root/$case_name.before"
  : > "$root/$case_name.console"
  exec {saved_stderr}>&2 2>"$root/$case_name.stderr"
  case $stdout in
    capture)
      "${wrapper[@]}" "$program" "$@" < "$stdin" > "$root/$case_name.console"
      status=$? ;;
    closed)
      "${wrapper[@]}" "$program" "$@" < "$stdin" >&-
      status=$? ;;
    no-reader)
      local pipe="$root/$case_name.pipe" keep out
      mkfifo "$pipe"
      exec {keep}<>"$pipe"   # read-write: opening does not wait for a reader
      exec {out}>"$pipe"
      exec {keep}<&-         # the only reader is gone
      "${wrapper[@]}" "$program" "$@" < "$stdin" >&$out {out}>&-
      status=$?
      exec {out}>&- ;;
    reader-quits)
      local to_program="$root/$case_name.in" from_program="$root/$case_name.out" typing
      mkfifo "$to_program" "$from_program"
      exec {typing}<>"$to_program"
      "${wrapper[@]}" "$program" "$@" < "$to_program" > "$from_program" {typing}>&- &
      local pid=$!
      # The limit only keeps a program that never writes from hanging the suite.
      timeout 60 head -c 10 < "$from_program" > "$root/$case_name.console"
      printf '%b' "$keys" >&$typing
      exec {typing}>&-
      wait $pid
      status=$? ;;
  esac
  exec 2>&$saved_stderr {saved_stderr}>&-
  cd "$work" || exit 1
}

# expect_stderr [LINE...]: standard error held exactly these lines.
expect_stderr() {
  stderr_checked=1
  local expected="$root/$case_name.expected.stderr"
  : > "$expected"
  [ $# -gt 0 ] && printf '%s\n' "$@" > "$expected"
  if ! cmp -s "$expected" "$root/$case_name.stderr"; then
    fail "standard error differs (expected, then actual):"
    diff "$expected" "$root/$case_name.stderr" | head -10
  fi
}

expect_status() {
  [ "$status" = "$1" ] || fail "exit status $status, expected $1"
}

# expect_console PROGRAM: the console was PROGRAM's banner followed by the bytes of
# expected/<case>.console.
expect_console() {
  local expected="$root/$case_name.expected"
  cat "$here/expected/banner.$1" "$here/expected/$case_name.console" > "$expected"
  if ! cmp -s "$expected" "$root/$case_name.console"; then
    fail "console differs (expected, then actual):"
    diff <(od -c "$expected") <(od -c "$root/$case_name.console") | head -20
  fi
}

# expect_console_bytes TEXT: the console was exactly TEXT (printf escapes).
expect_console_bytes() {
  cmp -s <(printf '%b' "$1") "$root/$case_name.console" ||
    fail "console differs: $(od -c "$root/$case_name.console" | head -3)"
}

# expect_unchanged [PATH]: nothing below the working folder changed, appeared or
# vanished, except PATH (the output being written).
expect_unchanged() {
  local except=${1:-}
  snapshot > "$root/$case_name.after"
  local -a filter=(cat)
  [ -n "$except" ] && filter=(grep -v -F "./$except ")
  if ! cmp -s <("${filter[@]}" "$root/$case_name.before") \
              <("${filter[@]}" "$root/$case_name.after"); then
    fail "files changed (before, then after):"
    diff "$root/$case_name.before" "$root/$case_name.after" | head -10
  fi
}

# expect_file FILE TEXT: FILE holds exactly TEXT (printf escapes).
expect_file() {
  cmp -s <(printf '%b' "$2") "$1" || fail "$1 differs: $(od -c "$1" 2>&1 | head -3)"
}

expect_absent() {
  [ -e "$1" ] || [ -L "$1" ] && fail "$1 exists but should not"
  return 0
}
