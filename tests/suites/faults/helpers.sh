# Helpers for the fault suite: one scratch folder per case, a run of one program with
# a fault arranged around it, and checks of what the run did. Sourced by run.sh, which
# sets bin_dir and here (its folder) first.

shopt -s extglob
root=$(mktemp -d "${TMPDIR:-/tmp}/vorn-faults.XXXXXX")
# A case's small file system goes first, should the suite end in the middle of one.
trap 'for mounted in "$root"/*/small; do mountpoint -q "$mounted" && umount "$mounted"; done
  chmod -R u+rwX "$root" 2>/dev/null; rm -rf "$root"' EXIT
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
  if mountpoint -q "$work/small"; then umount "$work/small"; fi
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
# that was emptied and written again with the same bytes. A folder's size and time
# change with every file made and removed in it, a FIFO's time with every write: those
# are left out.
snapshot() {
  (cd "$work" && find . -mindepth 1 -printf '%p %y %m %s %T@ %l\n' | LC_ALL=C sort |
    while read -r path type mode size time link; do
      sum=-
      [ "$type" = f ] && sum=$(sha256sum < "$path" | cut -c1-64)
      [ "$type" = d ] && size=- time=-
      [ "$type" = p ] && time=-
      echo "$path $type $mode $size $time $link $sum"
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

# expect_console_text PROGRAM TEXT [AFTER]: the console was PROGRAM's banner followed by
# TEXT, any number of progress dots, and AFTER (printf escapes): how many lines a
# conversion that was cut short had made dots for is not the point.
expect_console_text() {
  local expected actual
  expected=$(cat "$here/expected/banner.$1"; printf '%b' "$2"; echo x)
  actual=$(cat "$root/$case_name.console"; echo x)
  local rest=${actual#"${expected%x}"}
  if [ "$rest" = "$actual" ]; then
    fail "console differs: $(tail -c 200 "$root/$case_name.console" | od -c | head -8)"
    return
  fi
  rest=${rest##+(.)}
  [ "$rest" = "$(printf '%b' "${3:-}"; echo x)" ] ||
    fail "console ends differently: $(printf '%s' "${rest%x}" | od -c | head -4)"
}

# The temporary files in the working folder and its folders: hidden names that start
# with an output's name.
temporaries() { (cd "$work" && find . -name '.*' -type f -printf '%P\n'); }

# run_fed [--as-user] KEYS SHOWN ACTION PROGRAM WORD...: runs PROGRAM with its input a
# FIFO named "slow", made here and held open by this helper, so that the conversion
# waits for it. The FIFO is fed 10 lines; once the console holds SHOWN (the program is
# converting them) and with it the temporary file of its output (the number of which
# sets temporary_seen), ACTION is run (with $pid the program's
# process), the FIFO is closed, and the program waits for. KEYS are typed. Sets status.
run_fed() {
  local -a wrapper=()
  if [ "$1" = --as-user ]; then
    wrapper=("${unprivileged[@]}")
    shift
  fi
  local keys=$1 shown=$2 action=$3 program=$bin_dir/$4
  shift 4
  [ ${#wrapper[@]} -gt 0 ] && program=$user_bin_dir/${program##*/}
  mkfifo slow
  [ ${#wrapper[@]} -gt 0 ] && chown 65534:65534 slow
  printf '%b' "$keys" > "$root/$case_name.keys"
  snapshot > "$root/$case_name.before"
  local feed tries=0
  exec {feed}<>slow
  # A job in the background starts with SIGINT and SIGQUIT ignored: not this one. A
  # signal that ends it writes no core file into the folder.
  (ulimit -c 0
   exec env --default-signal=INT,QUIT,TERM,HUP,PIPE "${wrapper[@]}" "$program" "$@" \
     < "$root/$case_name.keys" > "$root/$case_name.console" \
     2> "$root/$case_name.stderr" {feed}>&-) &
  pid=$!
  printf 'line\r\n%.0s' $(seq 10) >&$feed
  until grep -qF -- "$shown" "$root/$case_name.console" 2>/dev/null; do
    tries=$((tries + 1))
    if [ $tries -gt 600 ]; then
      fail "the console never ended in \"$shown\": $(tail -c 80 "$root/$case_name.console")"
      break
    fi
    sleep 0.05
  done
  temporary_seen=$(temporaries | wc -l)
  eval "$action"
  exec {feed}>&-
  # (The shell's own line about a job that a signal ended is not wanted.)
  { wait $pid; } 2>/dev/null
  status=$?
  cd "$work" || exit 1
}

# small_file_system KIB: a tmpfs of that size at "small" in the working folder, which
# finish takes away; false where none can be mounted (only the superuser may).
small_file_system() {
  mkdir small
  [ "$(id -u)" = 0 ] && mount -t tmpfs -o size="$1"k,mode=755 tmpfs small 2>/dev/null
}

# run_reading_a_hung_up_terminal LINK SHOWN RUN-OPTION-OR-WORD...: LINK becomes a link
# to a terminal (a pseudo-terminal in raw mode) that gives 10 lines and hangs up once
# the console holds SHOWN (the program is converting them): reading it
# further fails with an I/O error, in the middle of the input. The rest is run's
# arguments.
run_reading_a_hung_up_terminal() {
  local link=$1 shown=$2
  shift 2
  local ready="$root/$case_name.tty" go="$root/$case_name.go"
  mkfifo "$go"
  python3 - "$ready" "$go" <<'PY' &
import os, pty, sys, tty
ready, go = sys.argv[1], sys.argv[2]
master, slave = pty.openpty()
tty.setraw(slave)  # the bytes as they are: no CR turned into LF
with open(ready + ".part", "w") as f:
    f.write(os.ttyname(slave))
os.rename(ready + ".part", ready)
os.write(master, b"line\r\n" * 10)
os.close(slave)
open(go).read()
os.close(master)  # the hang-up: a read of the terminal fails from now on
PY
  local terminal=$! tries=0
  until [ -e "$ready" ]; do
    tries=$((tries + 1)); [ $tries -le 200 ] || break; sleep 0.05
  done
  ln -s "$(cat "$ready")" "$link"
  ( tries=0
    until grep -qF -- "$shown" "$root/$case_name.console" 2>/dev/null; do
      tries=$((tries + 1)); [ $tries -le 600 ] || break; sleep 0.05
    done
    echo > "$go" ) &
  local hanger=$!
  run "$@"
  wait $hanger $terminal
}
