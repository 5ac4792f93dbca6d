#!/usr/bin/env bash
# Runs both programs in prompt mode on a real terminal (a detached tmux pane, 80x25)
# and checks what a user sees and what the terminal is left in: the colours of the
# banner, the announcement and the text, the echo of typed names and of question keys,
# the terminal mode after a normal end and after Ctrl-C at a question or during a
# conversion (and the files then: an existing output as it was, nothing else left),
# Ctrl-Z and fg at a question; that NO_COLOR and TERM=dumb leave every colour byte out; that the
# progress dots show while a conversion runs.
#
#   run.sh BIN_DIR
#
# Exits 77 (skipped) when tmux is not installed.
# Every check runs and reports; the result is the count of failed checks.
set -uo pipefail
. "$(dirname "$0")/../lib.sh"
suite_start BIN_DIR "$@"

if ! command -v tmux >/dev/null; then
  echo "tmux is not installed: terminal test skipped"
  exit 77
fi
suite_tmux terminal terminal

# The pane runs this wrapper, not an interactive shell: an interactive shell would put
# the terminal mode back itself after a program dies of a signal, and hide the fault.
# It keeps the Ctrl-C meant for the program from ending the wrapper too.
cat > "$scratch/wrapper.sh" <<'EOF'
trap 'echo' INT
# The program starts once the pane's output is recorded, so that no byte is missed.
while [ ! -e recording ]; do sleep 0.01; done
stty -g > stty.before
"$@"
echo "status=$?" > status
stty -g > stty.after
stty -a > stty.after.all
echo "[program ended]"
exec sleep 60
EOF

# The same under a shell with job control, as at a prompt: the program runs as its own
# foreground job, and when it stops the wrapper reads a command for it (fg) from the
# terminal. Unlike an interactive shell it leaves the terminal mode as the program left it.
# A scenario sets pane_wrapper to use it.
cat > "$scratch/job_wrapper.sh" <<'EOF'
set -m
while [ ! -e recording ]; do sleep 0.01; done
stty -g > stty.before
"$@"
status=$?
while [ -n "$(jobs -s)" ]; do
  echo "[program stopped]"
  read -r command
  $command
  status=$?
done
echo "status=$status" > status
stty -g > stty.after
stty -a > stty.after.all
echo "[program ended]"
exec sleep 60
EOF

# start_pane NAME PROGRAM [VARIABLE=VALUE...]: a fresh folder with the examples and an
# existing output of each kind, and a pane running PROGRAM in it in prompt mode, with
# the variables set, after running the shell text in pane_setup (if set) there. Every
# byte the pane shows is recorded in the file raw.
start_pane() {
  scenario=$1
  work="$scratch/$scenario"
  mkdir "$work"
  cp "$top/examples/welcome.ans" "$top/examples/menu.src" "$top/examples/header.src" \
    "$work/"
  printf 'old\r\n' > "$work/out.src"
  printf 'old\r\n' > "$work/out.ans"
  [ -n "${pane_setup:-}" ] && (cd "$work" && eval "$pane_setup")
  tmux -L "$socket" -f /dev/null new-session -d -s "$scenario" -x 80 -y 25 -c "$work" \
    "env ${*:3} bash $scratch/${pane_wrapper:-wrapper.sh} $bin_dir/$2"
  pane_tty=$(tmux -L "$socket" display-message -p -t "$scenario" '#{pane_tty}')
  tmux -L "$socket" pipe-pane -t "$scenario" "cat > '$work/raw'"
  touch "$work/recording"
}

screen_with_colours() { tmux -L "$socket" capture-pane -p -e -t "$scenario"; }

# The waits below poll for at most 30 s each: on a busy machine a program, tmux or the
# recording can take seconds to get there; a passing run waits no longer for it.
# wait_for TEXT: polls the screen until TEXT shows. The screen has no trailing blanks,
# so neither has the text looked for.
wait_for() {
  local text="${1%"${1##*[! ]}"}"
  local tries=0
  until screen | grep -qF -- "$text"; do
    tries=$((tries + 1))
    if [ $tries -ge 600 ]; then
      fail "timed out waiting for: $1"
      echo "--- screen:"; screen; echo "---"
      return 1
    fi
    sleep 0.05
  done
}

# wait_for_key_mode: polls until the program has switched the pane's terminal to
# reading one key without echo, so that a key sent now is not echoed by the terminal.
wait_for_key_mode() {
  local tries=0
  until stty -a -F "$pane_tty" | grep -qw -- '-echo'; do
    tries=$((tries + 1))
    if [ $tries -ge 600 ]; then
      fail "the terminal never left echo mode for the key question"
      return 1
    fi
    sleep 0.05
  done
}

type_line() { tmux -L "$socket" send-keys -t "$scenario" -l "$1"; \
  tmux -L "$socket" send-keys -t "$scenario" Enter; }
type_key() { tmux -L "$socket" send-keys -t "$scenario" -l "$1"; }

# colour_at TEXT: the foreground and background SGR numbers in force where TEXT
# first shows on the coloured screen, "default" where none is set.
colour_at() {
  screen_with_colours | perl -e '
    my $text = shift; local $/; my $screen = <STDIN>;
    my $at = index($screen, $text);
    if ($at < 0) { print "absent\n"; exit; }
    my ($fg, $bg) = ("default", "default");
    my $before = substr($screen, 0, $at);
    while ($before =~ /\e\[([0-9;]*)m/g) {
      my @numbers = split /;/, $1;
      @numbers = (0) unless @numbers;
      while (@numbers) {
        my $n = shift @numbers;
        if ($n == 0) { ($fg, $bg) = ("default", "default"); }
        elsif ($n == 38 || $n == 48) {
          my $kind = shift @numbers; my $value = $kind == 5 ? shift @numbers
            : join(":", splice(@numbers, 0, 3));
          if ($n == 38) { $fg = "$n;$kind;$value"; } else { $bg = "$n;$kind;$value"; }
        }
        elsif (($n >= 30 && $n <= 37) || ($n >= 90 && $n <= 97)) { $fg = $n; }
        elsif ($n == 39) { $fg = "default"; }
        elsif (($n >= 40 && $n <= 47) || ($n >= 100 && $n <= 107)) { $bg = $n; }
        elsif ($n == 49) { $bg = "default"; }
      }
    }
    print "$fg $bg\n";' "$1"
}

expect_colour() {  # TEXT "FG BG" WHAT
  local got
  got=$(colour_at "$1")
  [ "$got" = "$2" ] || fail "$3: \"$1\" shows in $got, expected $2"
}

expect_line() {  # EXACT-LINE WHAT
  screen | grep -qxF -- "$1" || { fail "$2: no screen line \"$1\""; echo "--- screen:"; screen; \
    echo "---"; }
}

# After the program: the exit status, and the terminal mode and colours as before.
expect_terminal_restored() {  # STATUS
  wait_for "[program ended]" || return 0
  [ "$(cat "$work/status")" = "status=$1" ] || fail "$(cat "$work/status"), expected $1"
  cmp -s "$work/stty.before" "$work/stty.after" ||
    fail "terminal mode changed: $(cat "$work/stty.before") -> $(cat "$work/stty.after")"
  grep -qw -- '-icanon' "$work/stty.after.all" && fail "icanon left off"
  grep -qw -- '-echo' "$work/stty.after.all" && fail "echo left off"
  expect_colour "[program ended]" "default default" "text after the program"
}

# raw_holds TEXT: whether the recorded pane output holds TEXT, once it holds the end
# of the run (the recording may lag behind the screen).
raw_holds() {
  local tries=0
  until grep -qF "[program ended]" "$work/raw" 2>/dev/null; do
    tries=$((tries + 1))
    [ $tries -ge 600 ] && break
    sleep 0.05
  done
  grep -qF -- "$1" "$work/raw"
}

expect_no_colour_bytes() {
  raw_holds "Done!" || fail "the recorded output holds no \"Done!\""
  ! grep -q $'\x1b' "$work/raw" ||
    fail "colour bytes written: $(grep -o $'\x1b[^a-zA-Z]*[a-zA-Z]' "$work/raw" | sort -u |
      cat -v | tr '\n' ' ')"
}

# Each scenario stops at its first wait that times out; the checks after the program
# ended all run.
answer_names() {  # INPUT OUTPUT
  wait_for "  Enter the name of the input file: " && type_line "$1" &&
    wait_for "  Enter the name of the output file: " && type_line "$2"
}

# answer_key QUESTION: waits for the question, types a key it does not accept, then y.
answer_key() {
  wait_for "$1" && wait_for_key_mode && type_key q && sleep 0.2 && wait_for_key_mode &&
    type_key y
}

interrupt_at() {  # QUESTION
  wait_for "$1" && wait_for_key_mode && tmux -L "$socket" send-keys -t "$scenario" C-c
}

vorndec_run() {
  answer_names welcome.ans out.src &&
    answer_key " Output file exists, overwrite it (y/n)? " && wait_for "Done!" || return 0
  expect_terminal_restored 0
  expect_colour "VORNDEC: Vornhost Embedded Code Decompiler - version 0.11Beta" "97 40" \
    "banner"
  expect_colour "Next time, use the syntax:" "37 40" "usage text"
  expect_colour "Decompiling welcome.ans -> out.src." "94 40" "announcement"
  expect_colour " Output file exists" "37 40" "question"
  expect_colour "Done!" "37 40" "progress"
  expect_line "  Enter the name of the input file: welcome.ans" "typed input name"
  expect_line "  Enter the name of the output file: out.src" "typed output name"
  expect_line " Output file exists, overwrite it (y/n)? y" "overwrite answer"
  (cd "$work" && "$bin_dir/vorndec" welcome.ans expected.src < /dev/null > /dev/null)
  cmp -s "$work/out.src" "$work/expected.src" || fail "out.src differs from a command-line run"
  # The recording sees colour bytes where there are some.
  raw_holds $'\x1b[97mVORNDEC' || fail "the recorded output holds no white banner"
}

# NO_COLOR: the same run, the same text, not one colour byte.
vorndec_no_colour() {
  answer_names welcome.ans out.src &&
    answer_key " Output file exists, overwrite it (y/n)? " && wait_for "Done!" || return 0
  expect_terminal_restored 0
  expect_no_colour_bytes
  expect_line "VORNDEC: Vornhost Embedded Code Decompiler - version 0.11Beta" "banner"
  expect_line "Decompiling welcome.ans -> out.src." "announcement"
  expect_line " Output file exists, overwrite it (y/n)? y" "overwrite answer"
}

vorndec_interrupt() {
  answer_names welcome.ans out.src &&
    interrupt_at " Output file exists, overwrite it (y/n)? " || return 0
  expect_terminal_restored 130
  [ "$(cat "$work/out.src")" = $'old\r' ] || fail "out.src was changed"
}

vorncom_run() {
  answer_names menu.src out.ans &&
    answer_key "  Output file exists, overwrite it (y/n)? " &&
    answer_key "  Do you want ANSI codes in your output file (Y/N)? " &&
    wait_for "Done!" || return 0
  expect_terminal_restored 0
  expect_colour "VORNCOM: Vornhost Embedded Code Compiler - version 0.11Beta" "97 40" "banner"
  expect_colour "Next time, use the syntax:" "37 40" "usage text"
  expect_colour "  Compiling MENU.SRC -> OUT.ANS without ANSI codes enabled." "94 40" \
    "announcement"
  expect_colour "  Do you want ANSI codes" "37 40" "ANSI question"
  expect_line "  Enter the name of the input file: menu.src" "typed input name"
  expect_line "  Enter the name of the output file: out.ans" "typed output name"
  expect_line "  Output file exists, overwrite it (y/n)? y" "overwrite answer"
  # The lower-case y is shown in upper case.
  expect_line "  Do you want ANSI codes in your output file (Y/N)? Y" "ANSI answer"
  (cd "$work" && "$bin_dir/vorncom" menu.src expected.ans /a < /dev/null > /dev/null)
  cmp -s "$work/out.ans" "$work/expected.ans" || fail "out.ans differs from a run with /a"
  grep -q $'\x1b\\[' "$work/out.ans" || fail "out.ans holds no escape sequence"
}

# temporaries_left: the hidden files in the scenario's folder, where an output on its way
# would be.
temporaries_left() { (cd "$work" && find . -name '.*' -type f -printf '%P\n'); }

# Ctrl-C at the ANSI question: a new output is not made at all, an existing one (after
# y to the overwrite question) keeps its bytes and its mode, and no temporary file is
# left.
vorncom_interrupt() {
  answer_names menu.src new.ans &&
    interrupt_at "  Do you want ANSI codes in your output file (Y/N)? " || return 0
  expect_terminal_restored 130
  [ -e "$work/new.ans" ] && fail "new.ans was made"
  [ -z "$(temporaries_left)" ] || fail "temporary files left: $(temporaries_left)"
}

vorncom_interrupt_keeps_old() {
  answer_names menu.src out.ans &&
    answer_key "  Output file exists, overwrite it (y/n)? " &&
    interrupt_at "  Do you want ANSI codes in your output file (Y/N)? " || return 0
  expect_terminal_restored 130
  cmp -s "$work/out.ans" <(printf 'old\r\n') || fail "out.ans was changed"
  [ "$(stat -c %a "$work/out.ans")" = 640 ] || fail "out.ans has mode $(stat -c %a "$work/out.ans")"
  [ -z "$(temporaries_left)" ] || fail "temporary files left: $(temporaries_left)"
}

# TERM=dumb: the compiler's whole dialogue without a colour byte.
vorncom_dumb_terminal() {
  answer_names menu.src out.ans &&
    answer_key "  Output file exists, overwrite it (y/n)? " &&
    answer_key "  Do you want ANSI codes in your output file (Y/N)? " &&
    wait_for "Done!" || return 0
  expect_terminal_restored 0
  expect_no_colour_bytes
  expect_line "  Compiling MENU.SRC -> OUT.ANS without ANSI codes enabled." "announcement"
  expect_line "  Do you want ANSI codes in your output file (Y/N)? Y" "ANSI answer"
  grep -q $'\x1b\\[' "$work/out.ans" || fail "out.ans holds no escape sequence"
}

# process_state PID: the one-letter state of a process (T when stopped), or "gone".
process_state() { ps -o stat= -p "$1" 2>/dev/null | cut -c1 || true; }

# Ctrl-Z at a question, then fg: the program stops, the shell has its terminal mode
# back, and after fg the question goes on reading keys without echo.
vorncom_stop() {
  answer_names menu.src new.ans &&
    wait_for "  Do you want ANSI codes in your output file (Y/N)? " && wait_for_key_mode ||
    return 0
  local pane_pid program
  pane_pid=$(tmux -L "$socket" display-message -p -t "$scenario" '#{pane_pid}')
  program=$(pgrep -P "$pane_pid" | head -n 1)
  [ -n "$program" ] || { fail "no program process under the pane"; return 0; }
  tmux -L "$socket" send-keys -t "$scenario" C-z
  if ! wait_for "[program stopped]"; then
    fail "Ctrl-Z did not stop the program (state $(process_state "$program"))"
    kill -KILL "$program" 2>/dev/null
    return 0
  fi
  [ "$(process_state "$program")" = T ] ||
    fail "stopped program in state $(process_state "$program"), expected T"
  [ "$(stty -g -F "$pane_tty")" = "$(cat "$work/stty.before")" ] ||
    fail "terminal mode while stopped: $(stty -a -F "$pane_tty" | tr '\n' ' ')"
  type_line fg
  wait_for_key_mode && type_key q && sleep 0.2 && wait_for_key_mode && type_key y &&
    wait_for "Done!" || return 0
  expect_terminal_restored 0
  # The key that is not accepted is not echoed; the answer is shown where fg left the
  # cursor.
  screen | sed -n '/\[program stopped\]/,$p' | grep -q q &&
    fail "a key typed after fg was echoed"
  expect_line "Y" "ANSI answer after fg"
  (cd "$work" && "$bin_dir/vorncom" menu.src expected.ans /a < /dev/null > /dev/null)
  cmp -s "$work/new.ans" "$work/expected.ans" || fail "new.ans differs from a run with /a"
}

# Warnings on standard error, which is the pane's terminal too: each starts on a line
# of its own, also in the middle of a row of dots, and the console's bytes stay the
# same as with standard error elsewhere.
vorncom_warnings() {
  wait_for "Done!" || return 0
  expect_terminal_restored 0
  expect_line "  Parsing the input file." "dots before the warning"
  expect_line "warn.src:7: warning: [USRNAME] is not a keyword and is copied as written; did yo" \
    "the warning, from the left margin"
  expect_line ".Done!" "dots after the warning"
  (cd "$work" && "$bin_dir/vorncom" warn.src apart.ans /o < /dev/null > apart.console \
    2> apart.stderr)
  grep -q "warning" "$work/apart.console" && fail "a warning went to standard output"
  grep -q "^  Parsing the input file\.\.Done!$" "$work/apart.console" ||
    fail "the console of a run with standard error elsewhere: $(cat "$work/apart.console")"
  [ "$(wc -l < "$work/apart.stderr")" = 1 ] || fail "standard error: $(cat "$work/apart.stderr")"
  cmp -s "$work/out.ans" "$work/apart.ans" || fail "the output differs between the runs"
}

# A failed write: the line that names the file starts on a line of its own, then the
# runtime error.
vorncom_full() {
  wait_for "Runtime error" || return 0
  expect_terminal_restored 28
  expect_line "  Parsing the input file" "progress before the failure"
  expect_line "vorncom: cannot write '$full_name': No space left on device" "the failed write"
  expect_line "Runtime error 028 at 0004:0067." "the runtime error"
}

for run in vorndec_run vorndec_interrupt vorncom_run vorncom_interrupt; do
  start_pane "$run" "${run%%_*}"
  "$run"
done
start_pane vorndec_no_colour vorndec NO_COLOR=1
vorndec_no_colour
start_pane vorncom_dumb_terminal vorncom TERM=dumb
vorncom_dumb_terminal
pane_wrapper=job_wrapper.sh start_pane vorncom_stop vorncom
vorncom_stop
pane_setup="chmod 640 out.ans" start_pane vorncom_interrupt_keeps_old vorncom
vorncom_interrupt_keeps_old

source_lines() {  # COUNT LINE-WITH-A-WARNING: numbered lines, one with a typo
  local i
  for ((i = 1; i <= $1; i++)); do
    if [ "$i" = "$2" ]; then printf 'Hello [USRNAME]\r\n'; else printf 'line %d\r\n' "$i"; fi
  done
}
pane_setup="source_lines 12 7 > warn.src" start_pane vorncom_warnings \
  "vorncom warn.src out.ans /o"
vorncom_warnings
# The full device: as root a node in the case's folder (made as the one in the scratch
# folder was), named as it is there.
if suite_full_device "$scratch/full"; then
  full_name=$full_device
  make_full=:
  if [ "$full_device" != /dev/full ]; then
    full_name=full
    make_full="mknod -m 666 full c 1 7"
  fi
  pane_setup="head -c 1048576 /dev/zero | tr '\\0' x > big.src; printf '\\r\\n' >> big.src
    $make_full" start_pane vorncom_full "vorncom big.src $full_name /o"
  vorncom_full
else
  echo "vorncom_full: skipped (as root it needs a folder that takes device nodes)"
fi

# A conversion that lasts as long as the test wants: the input is a pipe that the test
# fills in two parts. Every dot of the first part must show while the program waits
# for the second one, not only at the end.
dots() { printf '.%.0s' $(seq "$1"); }
compiled_lines() {  # FIRST LAST
  local i
  for ((i = $1; i <= $2; i++)); do printf 'line %d\r\n' "$i"; done
}
vorndec_dots_while_running() {
  local feed
  wait_for "Decompiling slow.ans -> new.src." || return 0
  exec {feed}>"$work/slow.ans"
  compiled_lines 1 50 >&$feed
  if wait_for "  Parsing the input file.$(dots 10)"; then
    expect_line "  Parsing the input file.$(dots 10)" "the dots of 50 lines while the input is open"
    compiled_lines 51 100 >&$feed
    wait_for "  Parsing the input file.$(dots 20)" &&
      expect_line "  Parsing the input file.$(dots 20)" "the dots of 100 lines"
  fi
  exec {feed}>&-
  wait_for "Done!" || return 0
  expect_terminal_restored 0
  expect_line "  Parsing the input file.$(dots 20)Done!" "the dots at the end"
  cmp -s "$work/new.src" <(compiled_lines 1 100) || fail "new.src is not the 100 lines"
}
pane_setup="mkfifo slow.ans" start_pane vorndec_dots_while_running \
  "vorndec slow.ans new.src"
vorndec_dots_while_running

# Ctrl-C in the middle of a conversion (its input a pipe that the test holds open): the
# existing output stays as it was, and nothing else is left.
vorndec_interrupt_while_running() {
  local feed
  wait_for "Decompiling slow.ans -> out.src." || return 0
  exec {feed}>"$work/slow.ans"
  answer_key " Output file exists, overwrite it (y/n)? " || { exec {feed}>&-; return 0; }
  compiled_lines 1 50 >&$feed
  wait_for "  Parsing the input file.$(dots 10)" &&
    tmux -L "$socket" send-keys -t "$scenario" C-c
  expect_terminal_restored 130
  exec {feed}>&-
  cmp -s "$work/out.src" <(printf 'old\r\n') || fail "out.src was changed"
  [ -z "$(temporaries_left)" ] || fail "temporary files left: $(temporaries_left)"
}
pane_setup="mkfifo slow.ans" start_pane vorndec_interrupt_while_running \
  "vorndec slow.ans out.src"
vorndec_interrupt_while_running

if [ $failures -ne 0 ]; then
  echo "terminal: $failures check(s) failed"
  exit 1
fi
echo "terminal: all checks passed"
