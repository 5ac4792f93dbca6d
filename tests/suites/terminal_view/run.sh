#!/usr/bin/env bash
# Runs `vorn view`'s live terminal view in a real terminal (a detached tmux pane, 80x25)
# and checks what the user sees and what the terminal is left in: the captured screen
# with its colours (16, 256 and 24-bit) equals the screen model's cells, for a table of
# files; a pause, a wait and the more prompt stop with their status line and wait for
# a key, also when the file comes from standard input; q, Ctrl-C and the end put the
# terminal mode back, as do Ctrl-Z and fg; --alt leaves the shell's screen as it was;
# --watch draws again after a change to the file and to a source's include, also when
# the change comes at a pause, and shows a source as vorn compile -a writes it; Ctrl-C
# and Ctrl-Z at a pause, a wait and under --watch take the status line away; a resize
# draws the view again, cut to the new size, and a short terminal keeps the cursor's
# row above the status line; [BELL] rings the terminal's bell; a canvas taller than
# the terminal scrolls with the arrows, Page Up/Down, Home and End; COLORTERM=truecolor
# gives the PC's exact shades; a file of bare LF line ends gets a note; NO_COLOR leaves
# the colours out and TERM=dumb gets the text.
#
#   run.sh BIN_DIR
#
# Exits 77 (skipped) when tmux or python3 is not installed. Every check runs and
# reports; the result is the count of failed checks.
set -uo pipefail
. "$(dirname "$0")/../lib.sh"
suite_start BIN_DIR "$@"
corpus="$top/../shared/corpus"

for tool in tmux python3; do
  if ! command -v $tool >/dev/null; then
    echo "$tool is not installed: terminal view test skipped"
    exit 77
  fi
done
suite_tmux terminal-view tview

# The pane runs this wrapper, not an interactive shell, which would put the terminal
# mode back itself after a program dies of a signal and hide the fault.
cat > "$scratch/wrapper.sh" <<'WRAP'
trap 'echo' INT
while [ ! -e ready ]; do sleep 0.01; done
stty -g > stty.before
"$@"
echo "status=$?" > status
stty -g > stty.after
echo "[program ended]"
exec sleep 120
WRAP
# The same with job control, for Ctrl-Z: the wrapper reads the command (fg) that
# takes the stopped job up again from the terminal.
cat > "$scratch/job_wrapper.sh" <<'WRAP'
set -m
while [ ! -e ready ]; do sleep 0.01; done
stty -g > stty.before
"$@"
status=$?
while [ -n "$(jobs -s)" ]; do
  stty -g > stty.stopped
  echo "[program stopped]"
  read -r command
  $command
  status=$?
done
echo "status=$status" > status
stty -g > stty.after
echo "[program ended]"
exec sleep 120
WRAP

# start_pane NAME COMMAND...: a pane running `COMMAND` (a shell command line) in a
# fresh folder that holds the fixtures.
start_pane() {
  scenario=$1
  shift
  work="$scratch/$scenario"
  mkdir "$work"
  cp "$scratch"/fixtures/* "$work/"
  printf '%s\n' "$*" > "$work/command.sh"
  tmux -L "$socket" -f /dev/null new-session -d -s "$scenario" -x 80 -y "${pane_rows:-25}" \
    -c "$work" "bash $scratch/${pane_wrapper:-wrapper.sh} bash command.sh"
  pane_tty=$(tmux -L "$socket" display-message -p -t "$scenario" '#{pane_tty}')
  touch "$work/ready"
}
end_pane() { tmux -L "$socket" kill-session -t "$scenario" 2>/dev/null; }

key() { tmux -L "$socket" send-keys -t "$scenario" "$@"; }

# wait_until WHAT COMMAND...: polls COMMAND until it succeeds, for at most 30 s (the
# machine may be busy); a time-out fails the scenario.
wait_until() {
  local what=$1 tries=0
  shift
  until "$@"; do
    tries=$((tries + 1))
    if [ $tries -ge 600 ]; then
      fail "timed out waiting for $what"
      echo "--- screen:"; screen; echo "---"
      return 1
    fi
    sleep 0.05
  done
}
shows() { screen | grep -qF -- "$1"; }
wait_for() { wait_until "\"$1\"" shows "$1"; }
# The program is reading keys: echo is off on the pane's terminal.
key_mode() { stty -a -F "$pane_tty" | grep -qw -- '-echo'; }

# After the program: its exit status, and the terminal mode as it was before.
expect_restored() {  # STATUS
  wait_for "[program ended]" || return 0
  [ "$(cat "$work/status")" = "status=$1" ] || fail "$(cat "$work/status"), expected $1"
  cmp -s "$work/stty.before" "$work/stty.after" ||
    fail "terminal mode changed: $(cat "$work/stty.before") -> $(cat "$work/stty.after")"
}

# expect_cells DEPTH ROWS FILE VIEW-OPTIONS...: the pane's screen, its colours read
# back as PC attributes, equals `vorn view --cells` of the same file.
expect_cells() {
  local depth=$1 rows=$2 file=$3
  shift 3
  (cd "$work" && "$bin_dir/vorn" view --cells --rows "$rows" "$@" "$file") > "$work/want"
  tmux -L "$socket" capture-pane -p -e -N -t "$scenario" > "$work/capture"
  if ! python3 "$here/cells.py" "$depth" "$rows" 80 < "$work/capture" > "$work/got"; then
    fail "$file in $depth colours: the capture holds a colour that is no PC colour"
  elif ! cmp -s "$work/want" "$work/got"; then
    fail "$file in $depth colours: the screen differs from the model's cells"
    diff "$work/want" "$work/got" | head -8
  fi
}

# Fixtures: every PC colour pair with shades and letters, blink, box glyphs, a move.
mkdir "$scratch/fixtures"
python3 - "$scratch/fixtures" <<'PY'
import sys
folder = sys.argv[1]
ansi = [0, 4, 2, 6, 1, 5, 3, 7]
out = b''
for bg in range(8):
    for fg in range(16):
        out += b'\x1b[0;%s3%d;4%dm' % (b'1;' if fg >= 8 else b'', ansi[fg & 7], ansi[bg])
        out += bytes([0xB0 + fg % 3, 0xDB, 0x41 + fg])
    out += b'\r\n'
out += b'\x1b[0;5;33;44mBLINK\x1b[0m \xc9\xcd\xbb \x10\x1e\x7f \x1b[10;70H\x1b[1;37;41mend\r\n'
open(folder + '/colours.ans', 'wb').write(out)
# A pause.
open(folder + '/stops.ans', 'wb').write(
    b'first line\r\nbefore pause\x01\r\nafter pause\r\n')
PY
cp "$top/examples/welcome.ans" "$top/examples/menu.src" "$top/examples/header.src" \
  "$scratch/fixtures/"

# 1. The screen equals the model's cells: a table of files, in each colour depth. The
# view keeps running (--watch) with its status line on row 25, below 24 rows.
cases=("colours.ans" "welcome.ans" "menu.src")
if [ -d "$corpus" ]; then
  while IFS= read -r file; do
    cp "$file" "$scratch/fixtures/"
    cases+=("$(basename "$file")")
  done < <(find "$corpus" -maxdepth 2 -type f \( -iname '*.ans' \) | sort | head -4)
fi
for depth in 16 256 truecolor; do
  for file in "${cases[@]}"; do
    start_pane "cells-$depth-${file//[^A-Za-z0-9]/_}" \
      "'$bin_dir/vorn' view --pause ignore --watch --rows 24 --colors $depth '$file'"
    if wait_for "-- watching $file: q quits --"; then
      expect_cells "$depth" 24 "$file"
      key q
      expect_restored 0
    fi
    end_pane
  done
done

# 2. Stops: each waits for a key with its status line; the screen is the one up to the
# stop. The file comes from standard input, so the keys come from the terminal.
start_pane stops "'$bin_dir/vorn' view - < stops.ans"
if wait_for "-- [PAUSE] line 2: any key, q quits --"; then
  shows "after pause" && fail "the text after the pause shows before a key"
  wait_until "key mode at the pause" key_mode
  key x
  wait_until "the text after the pause" shows "after pause"
  expect_restored 0
  shows "[PAUSE]" && fail "the status line stays after the end"
  # The screen stays above the prompt: the wrapper's line comes right after it.
  [ "$(screen | sed -n '1p;4p')" = "$(printf 'first line\n[program ended]')" ] ||
    fail "the screen did not stay above what came after it"
fi
end_pane

# A wait ends by itself after --wait-ms, and earlier with a key.
printf 'one\r\nwait\x17\r\ntwo\r\n' > "$scratch/fixtures/wait.ans"
if "$bin_dir/vorn" view --info "$scratch/fixtures/wait.ans" | grep -q ': WAIT'; then
  start_pane wait "'$bin_dir/vorn' view --wait-ms 600000 wait.ans"
  if wait_for "-- [WAIT] line 2: 600000 ms, any key goes on, q quits --"; then
    shows "two" && fail "the text after the wait shows before a key"
    wait_until "key mode at the wait" key_mode
    key Enter
    expect_restored 0
    shows "two" || fail "the text after the wait never showed"
  fi
  end_pane
  start_pane wait-time "'$bin_dir/vorn' view --wait-ms 200 wait.ans"
  expect_restored 0
  shows "two" || fail "a short wait did not end by itself"
  end_pane
else
  echo "FAIL [wait]: the wait fixture has no WAIT event"
  failures=$((failures + 1))
fi

# The more prompt after a screen length of lines, with more on.
{
  printf '\x04'   # more on
  for n in $(seq 1 40); do printf 'row %s\r\n' "$n"; done
} > "$scratch/fixtures/more.ans"
if ! "$bin_dir/vorn" view --info "$scratch/fixtures/more.ans" | grep -q 'more prompt'; then
  echo "FAIL [more]: the more fixture has no more prompt"
  failures=$((failures + 1))
else
  start_pane more "'$bin_dir/vorn' view more.ans"
  if wait_for "-- more prompt, line"; then
    shows "row 40" && fail "the rows after the more prompt show before a key"
    wait_until "key mode at the more prompt" key_mode
    key q
    expect_restored 0
    shows "row 40" && fail "q at the more prompt still played the rest"
  fi
  end_pane
fi

# 3. q, Ctrl-C, Ctrl-Z and fg at a pause put the terminal back; --alt leaves the
# shell's screen as it was.
start_pane quit "echo shell text before; '$bin_dir/vorn' view --alt welcome.ans"
if wait_for "-- [PAUSE] line 5: any key, q quits --"; then
  shows "shell text before" && fail "--alt drew over the shell's screen"
  wait_until "key mode" key_mode
  key q
  expect_restored 0
  shows "shell text before" || fail "leaving the alternate screen lost the shell's screen"
  shows "Welcome" && fail "the view stayed after q with --alt"
fi
end_pane

start_pane interrupt "'$bin_dir/vorn' view welcome.ans"
if wait_for "-- [PAUSE] line 5: any key, q quits --"; then
  wait_until "key mode" key_mode
  key C-c
  expect_restored 130
  shows "[PAUSE]" && fail "Ctrl-C at a pause left the status line"
  shows "Welcome to the board" || fail "Ctrl-C at a pause took the screen away"
fi
end_pane
start_pane interrupt-wait "'$bin_dir/vorn' view --wait-ms 600000 wait.ans"
if wait_for "-- [WAIT] line 2: 600000 ms"; then
  wait_until "key mode" key_mode
  key C-c
  expect_restored 130
  shows "[WAIT]" && fail "Ctrl-C at a wait left the status line"
fi
end_pane

pane_wrapper=job_wrapper.sh
start_pane stop "'$bin_dir/vorn' view welcome.ans"
if wait_for "-- [PAUSE] line 5: any key, q quits --"; then
  wait_until "key mode" key_mode
  key C-z
  if wait_for "[program stopped]"; then
    shows "[PAUSE]" && fail "Ctrl-Z at a pause left the status line"
    cmp -s "$work/stty.before" "$work/stty.stopped" ||
      fail "the stopped view left the terminal mode changed: $(cat "$work/stty.before") -> $(cat "$work/stty.stopped")"
    tmux -L "$socket" send-keys -t "$scenario" -l fg
    key Enter
    wait_for "-- [PAUSE] line 5: any key, q quits --" &&
      wait_until "key mode after fg" key_mode &&
      wait_until "the screen drawn again after fg" shows "Welcome to the board"
    key x
    expect_restored 0
  fi
fi
end_pane
pane_wrapper=

# 4. --watch draws again after a change to the file and to a source's include.
start_pane watch "'$bin_dir/vorn' view --watch colours.ans"
if wait_for "-- watching colours.ans: q quits --"; then
  printf 'changed on disk\r\n' > "$work/new.ans"
  mv "$work/new.ans" "$work/colours.ans"
  wait_until "the changed file drawn" shows "changed on disk"
  shows "BLINK" && fail "the old screen's text stayed after the change"
  rm "$work/colours.ans"
  wait_until "the missing file reported" shows "watching, q quits"
  printf 'back again\r\n' > "$work/colours.ans"
  wait_until "the file that came back drawn" shows "back again"
  key q
  expect_restored 0
fi
end_pane
start_pane watch-include "'$bin_dir/vorn' view --pause ignore --watch menu.src"
if wait_for "-- watching menu.src: q quits --"; then
  printf 'A NEW HEADER LINE\r\n' > "$work/header.src"
  wait_until "the changed include drawn" shows "A NEW HEADER LINE"
  wait_for "-- watching menu.src: q quits --"
  key C-c
  expect_restored 130
  shows "watching menu.src" && fail "Ctrl-C under --watch left the status line"
fi
end_pane
# A save while the view waits at a pause ends the pause and draws the new file at once.
start_pane watch-pause "'$bin_dir/vorn' view --watch stops.ans"
if wait_for "-- [PAUSE] line 2: any key, q quits --"; then
  printf 'saved during the pause\r\n' > "$work/new.ans"
  mv "$work/new.ans" "$work/stops.ans"
  wait_until "the file saved during the pause drawn" shows "saved during the pause"
  wait_for "-- watching stops.ans: q quits --"
  shows "before pause" && fail "the old screen's text stayed after the save"
  key q
  expect_restored 0
fi
end_pane

# A full-screen source whose last line has no line end, and a line with a bare CR
# (which the host sends as a line break: 24 lines in all): watched, it shows what vorn
# compile -a writes for it, the top row still there.
python3 - "$scratch/fixtures/full.src" <<'PY'
import sys
rows = [b"[%s]row %d" % (b"RED" if n % 2 else b"CYAN", n) for n in range(1, 23)]
rows[5] = b"[HIGH]overwritten\r[YELLOW]CR kept"
open(sys.argv[1], "wb").write(b"\r\n".join(rows) + b"\r\n[BLUEBK]last row, no line end")
PY
start_pane watch-source "'$bin_dir/vorn' view --pause ignore --watch --rows 24 full.src"
if wait_for "-- watching full.src: q quits --"; then
  "$bin_dir/vorn" compile -q -a -o "$work/full.ans" "$work/full.src" ||
    fail "vorn compile -a full.src failed"
  expect_cells 16 24 full.ans
  screen | head -1 | grep -q "^row 1 *$" || fail "the top row scrolled away"
  key q
  expect_restored 0
fi
end_pane

# 5. At a modem's speed the screen comes out in time, and ends as the model's.
start_pane baud "'$bin_dir/vorn' view --baud 9600 --pause ignore --watch --rows 24 colours.ans"
if wait_for "-- watching colours.ans: q quits --"; then
  expect_cells 16 24 colours.ans
  key q
  expect_restored 0
fi
end_pane

# A smaller terminal: the view is drawn again, cut to its width and height, the status
# line on its last row.
start_pane resize "'$bin_dir/vorn' view --pause ignore --watch --rows 24 colours.ans"
if wait_for "-- watching colours.ans: q quits --"; then
  tmux -L "$socket" resize-window -t "$scenario" -x 40 -y 20
  cut_to_40() { screen | sed -n 20p | grep -qF -- "-- watching colours.ans"; }
  if wait_until "the status line on row 20 of the smaller terminal" cut_to_40; then
    (cd "$work" && "$bin_dir/vorn" view --cells --rows 24 colours.ans) |
      python3 -c 'import sys
lines = sys.stdin.buffer.read().decode().split("\n")[:38]
print("\n".join(l[:80] if n % 2 else l[:40] for n, l in enumerate(lines)))' \
      > "$work/want"
    tmux -L "$socket" capture-pane -p -e -N -t "$scenario" |
      python3 "$here/cells.py" 16 19 40 > "$work/got"
    cmp -s "$work/want" "$work/got" || {
      fail "the screen was not drawn again cut to 40x19"
      diff "$work/want" "$work/got" | head -6
    }
  fi
  key q
  expect_restored 0
fi
end_pane

# A short terminal (80x12) and a screen of 25 rows: at the pause after the prompt, the
# prompt's row shows above the status line.
{
  printf '\x1b[2J'
  for n in $(seq 1 18); do printf 'menu line %s\r\n' "$n"; done
  printf 'Your choice: \x01\r\n'
} > "$scratch/fixtures/prompt.ans"
pane_rows=12
start_pane short "'$bin_dir/vorn' view prompt.ans"
pane_rows=
if wait_for "-- [PAUSE] line 19: any key, q quits"; then
  prompt_above_status() {
    [ "$(screen | sed -n 11p)" = "Your choice:" ] && screen | sed -n 12p | grep -qF "[PAUSE]"
  }
  wait_until "the prompt's row above the status line" prompt_above_status
  key x
  # Taller than the terminal: the end waits for the scroll keys.
  wait_for "-- prompt.ans, rows 10-20 of 25: arrows/PgUp/PgDn/Home/End scroll, q quits --"
  key q
  expect_restored 0
fi
end_pane

# [BELL] rings the terminal's bell (tmux marks the window), as a caller's terminal rings.
printf 'ring\x07 the bell\r\nthen pause\x01\r\n' > "$scratch/fixtures/bell.ans"
start_pane bell "'$bin_dir/vorn' view bell.ans"
if wait_for "-- [PAUSE] line 2: any key, q quits --"; then
  rang() { [ "$(tmux -L "$socket" display-message -p -t "$scenario" '#{window_bell_flag}')" = 1 ]; }
  wait_until "the bell" rang
  key x
  expect_restored 0
fi
end_pane

# A canvas taller than the terminal scrolls, at a pause and at the end: the arrows,
# Page Up/Down, Home and End, which the status line names.
{
  for n in $(seq 1 30); do printf 'tall line %s\r\n' "$n"; done
  printf 'tall line 31 at the pause\x01\r\n'
  for n in $(seq 32 59); do printf 'tall line %s\r\n' "$n"; done
  printf 'tall line 60'
} > "$scratch/fixtures/tall.ans"
start_pane scroll "'$bin_dir/vorn' view --rows 0 tall.ans"
top_row() { [ "$(screen | sed -n 1p)" = "$1" ]; }
if wait_for "-- [PAUSE] line 31: any key, q quits, arrows/PgUp/PgDn/Home/End scroll --"; then
  wait_until "key mode at the pause" key_mode
  top_row "tall line 8" || fail "the pause does not show the rows up to the cursor"
  key Home
  wait_until "Home at the pause" top_row "tall line 1"
  key Down
  wait_until "Down at the pause" top_row "tall line 2"
  shows "[PAUSE] line 31" || fail "a scroll key ended the pause"
  key x
  if wait_for "-- tall.ans, rows 37-60 of 60: arrows/PgUp/PgDn/Home/End scroll, q quits --"; then
    top_row "tall line 37" || fail "the end does not show the last rows"
    key PageUp
    wait_until "Page Up at the end" top_row "tall line 14"
    wait_for "rows 14-37 of 60"
    key Up
    wait_until "Up at the end" top_row "tall line 13"
    key Home
    wait_until "Home at the end" top_row "tall line 1"
    key PageDown
    wait_until "Page Down at the end" top_row "tall line 24"
    key End
    wait_until "End at the end" top_row "tall line 37"
    key q
    expect_restored 0
    shows "scroll" && fail "the scroll status line stayed after q"
    shows "tall line 60" || fail "the screen did not stay after q"
  fi
fi
end_pane

# The default colour depth follows the terminal's claim of 24-bit colour.
start_pane colorterm "COLORTERM=truecolor '$bin_dir/vorn' view --pause ignore --watch --rows 24 colours.ans"
if wait_for "-- watching colours.ans: q quits --"; then
  expect_cells truecolor 24 colours.ans
  key q
  expect_restored 0
fi
end_pane

# A file whose lines all end with a bare LF gets a note below the view: how to see it
# as intended and how to fix it.
printf 'lf line one\nlf line two\nlf line three\n' > "$scratch/fixtures/lf.ans"
start_pane lf-note "'$bin_dir/vorn' view lf.ans"
expect_restored 0
# The note's line joined where the terminal wrapped it.
joined() { tmux -L "$socket" capture-pane -p -J -t "$scenario"; }
joined | grep -qF "lf.ans: note: every line ends with a bare LF" ||
  fail "no note of the bare LF line ends"
joined | grep -qF -- "--lf newline shows it as intended, and vorn compile --lf newline fixes" ||
  fail "the note does not say how to see the file as intended and how to fix it"
end_pane

# 6. NO_COLOR draws the glyphs without colours; TERM=dumb gets the text, no sequences.
start_pane no-colour "NO_COLOR=1 '$bin_dir/vorn' view --pause ignore --watch colours.ans"
if wait_for "-- watching colours.ans: q quits --"; then
  tmux -L "$socket" capture-pane -p -e -N -t "$scenario" | head -24 |
    grep -q $'\x1b\\[[0-9;]*[34][0-9]' && fail "NO_COLOR still drew colours"
  key q
  expect_restored 0
fi
end_pane
start_pane dumb "TERM=dumb '$bin_dir/vorn' view colours.ans > out.txt"
expect_restored 0
"$bin_dir/vorn" view --text "$work/colours.ans" | cmp -s - "$work/out.txt" ||
  fail "TERM=dumb output is not the text"
end_pane

if [ $failures -eq 0 ]; then
  echo "terminal view: every check passed"
  exit 0
fi
echo "terminal view: $failures checks failed"
exit 1
