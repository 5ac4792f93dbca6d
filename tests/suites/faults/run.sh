#!/usr/bin/env bash
# Fault injection, end to end: runs the built vorndec and vorncom, each in a fresh
# scratch folder, with one fault arranged around the run, and checks the console byte
# for byte ("Runtime error NNN at XXXX:XXXX." and CR LF included), the exit status,
# that nothing in the scratch folder changed but the output being written, and that a
# refused run left an existing output as it was.
#
#   bash run.sh BIN_DIR
#
# Faults covered, for each program where they apply:
#   - the output on a full device (/dev/full): error 28 when the output is closed, on
#     a line write too long for the output buffer, and (vorncom) on the write of an
#     include line;
#   - the output in a missing folder (error 2); the output a folder (error 21, and no
#     overwrite question, since a folder is no existing file);
#   - vorncom's output the input under another name (a link, an absolute path), with
#     /o: refused, the input intact;
#   - the input a folder, the input unreadable by the running user: "Input file not
#     found", an existing output untouched;
#   - vorncom's includes that cannot be read: unreadable, a folder, the output itself
#     under another name, a name holding a NUL byte: "Include file not found." each,
#     and the run goes on;
#   - an existing output unreadable by the running user: no question, its creation
#     fails with error 13 and the file stays as it was;
#   - a read that fails: the input or an include that cannot be read after it opened
#     (/proc/self/mem, error 5), and standard input a folder at a name prompt and at a
#     question (error 21);
#   - standard output closed: the first console write fails with 9;
#   - standard output a pipe without a reader, a pipe whose reader quits while the
#     program waits for a key, and one whose reader quits while vorndec waits for more
#     of its input: error 32 as exit status, not a death by SIGPIPE;
#   - standard input at its end at the input-name and output-name prompts (the run
#     ends, status 1, nothing created), at the overwrite question (after ignored keys:
#     a line end, "Change the output file name.", the output untouched, status 1) and at
#     vorncom's ANSI question (a line end, then the run goes on without ANSI);
#   - a typed name holding a NUL byte: as the input it is not found (a file named by
#     the part before the NUL is not opened), as the output its creation fails with 2.
#
# The expected console of case NAME is the program's banner (expected/banner.PROGRAM)
# followed by expected/NAME.console. The unreadable-file cases need an unprivileged
# user: as root they drop to uid 65534 with setpriv (util-linux).
set -u
. "$(dirname "$0")/../lib.sh"
suite_start BIN_DIR "$@"

if [ "$(id -u)" = 0 ] && ! command -v setpriv >/dev/null; then
  . "$top/tools/lib.sh"
  need_packages util-linux || exit 1
fi
. "$here/helpers.sh"

# A compiled line and a source line, each converting without trouble.
compiled_line='Hello \006A\r\n'
source_line='Hello [USERNAME]\r\n'
mib=1048576

# Output on a full device. A small output fails when it is closed (written out); an
# output larger than any output buffer fails on a line write.
begin dec_full_at_close
put in.ans "$compiled_line"
run --keys y vorndec in.ans /dev/full
expect_status 28; expect_console vorndec; expect_unchanged
expect_stderr 'vorndec: cannot close '\''/dev/full'\'': No space left on device'

begin dec_full_at_write
big in.ans $mib
run --keys y vorndec in.ans /dev/full
expect_status 28; expect_console vorndec; expect_unchanged
expect_stderr 'vorndec: cannot write '\''/dev/full'\'': No space left on device'

begin com_full_at_close
put in.src "$source_line"
run vorncom in.src /dev/full /o
expect_status 28; expect_console vorncom; expect_unchanged
expect_stderr 'vorncom: cannot close '\''/dev/full'\'': No space left on device'

begin com_full_at_write
big in.src $mib
run vorncom in.src /dev/full /o
expect_status 28; expect_console vorncom; expect_unchanged
expect_stderr 'vorncom: cannot write '\''/dev/full'\'': No space left on device'

# A directive that ends its line writes every include line but the last itself.
begin com_full_at_include_write
put main.src '[INCLUDE big.src]\r\n'
big big.src $mib; big part $mib; cat part >> big.src; rm part
run vorncom main.src /dev/full /o
expect_status 28; expect_console vorncom; expect_unchanged
expect_stderr 'vorncom: cannot write '\''/dev/full'\'': No space left on device'

# Outputs that cannot be created.
begin dec_output_dir_missing
put in.ans "$compiled_line"
run vorndec in.ans nodir/out.src
expect_status 2; expect_console vorndec; expect_unchanged
expect_stderr 'vorndec: cannot create '\''nodir/out.src'\'': No such file or directory'

begin com_output_dir_missing
put in.src "$source_line"
run vorncom in.src nodir/out.ans
expect_status 2; expect_console vorncom; expect_unchanged
expect_stderr 'vorncom: cannot create '\''nodir/out.ans'\'': No such file or directory'

# With standard input empty, an overwrite question would show in the console.
begin dec_output_is_directory
put in.ans "$compiled_line"; mkdir out.src
run vorndec in.ans out.src
expect_status 21; expect_console vorndec; expect_unchanged
expect_stderr 'vorndec: cannot create '\''out.src'\'': Is a directory'

begin com_output_is_directory
put in.src "$source_line"; mkdir out.ans
run vorncom in.src out.ans
expect_status 21; expect_console vorncom; expect_unchanged
expect_stderr 'vorncom: cannot create '\''out.ans'\'': Is a directory'

# The output is the input under another name: even with /o, the input is not emptied.
begin com_output_is_input_by_link
put in.src "$source_line"; ln -s in.src out.ans
run vorncom in.src out.ans /o
expect_status 1; expect_console vorncom; expect_unchanged

begin com_output_is_input_by_path
put in.src "$source_line"
run vorncom in.src "$work/in.src" /o
expect_status 1; expect_console vorncom; expect_unchanged

# Inputs that cannot be opened; the existing output is not touched, even with /o.
begin dec_input_is_directory
mkdir in.ans; put out.src 'old\r\n'
run vorndec in.ans out.src
expect_status 1; expect_console vorndec; expect_unchanged

begin com_input_is_directory
mkdir in.src; put out.ans 'old\r\n'
run vorncom in.src out.ans /o
expect_status 1; expect_console vorncom; expect_unchanged

begin dec_input_unreadable
put in.ans "$compiled_line"; chmod 000 in.ans; put out.src 'old\r\n'
run --as-user vorndec in.ans out.src
expect_status 1; expect_console vorndec; expect_unchanged

begin com_input_unreadable
put in.src "$source_line"; chmod 000 in.src; put out.ans 'old\r\n'
run --as-user vorncom in.src out.ans /o
expect_status 1; expect_console vorncom; expect_unchanged

# Includes that cannot be read yield nothing; the rest of the file is compiled.
begin com_include_unreadable
hand_to_user
put main.src 'A[INCLUDE secret.src]B\r\nC\r\n'
put secret.src 'S\r\n'; chmod 000 secret.src
run --as-user vorncom main.src out.ans
expect_status 0; expect_console vorncom; expect_unchanged out.ans
expect_stderr 'main.src:1: warning: cannot open include file '\''secret.src'\'': Permission denied'
expect_file out.ans 'AB\r\nC\r\n'

# A folder, the output reached by another name, and a name that holds a NUL byte,
# where a file named by the part before the NUL exists.
begin com_includes_not_found
mkdir sub
put part 'X\r\n'
put main.src 'A[INCLUDE sub]B\r\nC[INCLUDE ./out.ans]D\r\nE[INCLUDE part\0.src]F\r\n'
run vorncom main.src out.ans
expect_status 0; expect_console vorncom; expect_unchanged out.ans
expect_stderr 'main.src:1: warning: cannot open include file '\''sub'\'': Is a directory' \
    'main.src:2: warning: cannot open include file '\''./out.ans'\'': it is the output file being written' \
    'main.src:3: warning: cannot open include file '\''part^@.src'\'': No such file or directory'
expect_file out.ans 'AB\r\nCD\r\nEF\r\n'

# An existing output that the user cannot read counts as absent: no question, and
# creating it is refused.
begin dec_output_unreadable
hand_to_user
put in.ans "$compiled_line"; put out.src 'old\r\n'; chmod 000 out.src
run --as-user vorndec in.ans out.src
expect_status 13; expect_console vorndec; expect_unchanged
expect_stderr 'vorndec: cannot create '\''out.src'\'': Permission denied'

begin com_output_unreadable
hand_to_user
put in.src "$source_line"; put out.ans 'old\r\n'; chmod 000 out.ans
run --as-user vorncom in.src out.ans
expect_status 13; expect_console vorncom; expect_unchanged
expect_stderr 'vorncom: cannot create '\''out.ans'\'': Permission denied'

# Reads that fail after the open succeeded. The process's own memory file cannot be
# read at offset 0, where nothing is mapped.
if head -c 1 /proc/self/mem 2>&1 >/dev/null | grep -q 'Input/output error'; then
  begin dec_input_read_error
  run vorndec /proc/self/mem out.src
  expect_status 5; expect_console vorndec; expect_unchanged out.src
  expect_stderr 'vorndec: cannot read '\''/proc/self/mem'\'': Input/output error'
  expect_file out.src ''

  begin com_input_read_error
  run vorncom /proc/self/mem out.ans
  expect_status 5; expect_console vorncom; expect_unchanged out.ans
  expect_stderr 'vorncom: cannot read '\''/proc/self/mem'\'': Input/output error'
  expect_file out.ans ''

  begin com_include_read_error
  put main.src 'A[INCLUDE /proc/self/mem]B\r\n'
  run vorncom main.src out.ans
  expect_status 5; expect_console vorncom; expect_unchanged out.ans
  expect_stderr 'vorncom: cannot read '\''/proc/self/mem'\'': Input/output error'
  expect_file out.ans ''
else
  echo "read errors: skipped (/proc/self/mem cannot serve as an unreadable file here)"
fi

# Standard input a folder: opened, but every read fails.
begin dec_keyboard_line_error
run --stdin . vorndec
expect_status 21; expect_console vorndec; expect_unchanged
expect_stderr 'vorndec: cannot read standard input: Is a directory'

begin com_keyboard_key_error
put in.src "$source_line"; put out.ans 'old\r\n'
run --stdin . vorncom in.src out.ans
expect_status 21; expect_console vorncom; expect_unchanged
expect_stderr 'vorncom: cannot read standard input: Is a directory'

# Standard output unusable from the first console write on: nothing is created.
begin dec_stdout_closed
put in.ans "$compiled_line"
run --stdout closed vorndec in.ans out.src
expect_status 9; expect_unchanged
expect_stderr 'vorndec: cannot write to standard output: Bad file descriptor'

begin com_stdout_closed
put in.src "$source_line"
run --stdout closed vorncom in.src out.ans
expect_status 9; expect_unchanged
expect_stderr 'vorncom: cannot write to standard output: Bad file descriptor'

begin dec_pipe_no_reader
put in.ans "$compiled_line"
run --stdout no-reader vorndec in.ans out.src
expect_status 32; expect_unchanged
expect_stderr 'vorndec: cannot write to standard output: Broken pipe'

begin com_pipe_no_reader
put in.src "$source_line"
run --stdout no-reader vorncom in.src out.ans
expect_status 32; expect_unchanged
expect_stderr 'vorncom: cannot write to standard output: Broken pipe'

# The pipe breaks while the program waits at the overwrite question, or at the
# name prompts; the answers come only after the reader has gone.
begin dec_pipe_reader_quits
put in.ans "$compiled_line"; put out.src 'old\r\n'
run --keys y --stdout reader-quits vorndec in.ans out.src
expect_status 32; expect_console_bytes '\nVORNDEC: '; expect_unchanged
expect_stderr 'vorndec: cannot write to standard output: Broken pipe'

begin com_pipe_reader_quits
put in.src "$source_line"
run --keys 'in.src\nout.ans\ny' --stdout reader-quits vorncom
expect_status 32; expect_console_bytes '\nVORNCOM: '; expect_unchanged
expect_stderr 'vorncom: cannot write to standard output: Broken pipe'

# The pipe breaks while the decompiler waits for more of its input, right after
# "Parsing the input file.": the dots of the lines that come next are held back and
# written in one piece, and that write fails as the first of one write per dot would.
begin dec_pipe_breaks_during_conversion
mkfifo in.ans "$root/$case_name.out"
exec {feed}<>in.ans  # read-write: opening does not wait for a reader
env --default-signal=PIPE "$bin_dir/vorndec" in.ans out.src < /dev/null \
  > "$root/$case_name.out" 2> "$root/$case_name.stderr" {feed}>&- &
pid=$!
{ cat "$here/expected/banner.vorndec"
  printf 'Decompiling in.ans -> out.src.\n\n  Parsing the input file.'; } > "$root/$case_name.expected"
timeout 60 head -c "$(wc -c < "$root/$case_name.expected")" < "$root/$case_name.out" \
  > "$root/$case_name.console"
printf 'line\r\n%.0s' $(seq 20) >&$feed
exec {feed}>&-
wait $pid
status=$?
expect_status 32
cmp -s "$root/$case_name.expected" "$root/$case_name.console" ||
  fail "console differs: $(od -c "$root/$case_name.console" | tail -3)"
expect_stderr 'vorndec: cannot write to standard output: Broken pipe'

# Standard input at its end at each prompt and question.
begin dec_eof_at_input_name
put in.ans "$compiled_line"
run vorndec
expect_status 1; expect_console vorndec; expect_unchanged

begin com_eof_at_input_name
put in.src "$source_line"
run vorncom
expect_status 1; expect_console vorncom; expect_unchanged

begin dec_eof_at_output_name
put in.ans "$compiled_line"
run --keys 'in.ans\n' vorndec
expect_status 1; expect_console vorndec; expect_unchanged

begin com_eof_at_output_name
put in.src "$source_line"
run --keys 'in.src\n' vorncom
expect_status 1; expect_console vorncom; expect_unchanged

# Keys outside the answer set are ignored, then the input ends.
begin dec_eof_at_overwrite
put in.ans "$compiled_line"; put out.src 'old\r\n'
run --keys 'q1\n' vorndec in.ans out.src
expect_status 1; expect_console vorndec; expect_unchanged

begin com_eof_at_overwrite
put in.src "$source_line"; put out.ans 'old\r\n'
run --keys 'in.src\nout.ans\n' vorncom
expect_status 1; expect_console vorncom; expect_unchanged

begin com_eof_at_ansi_question
put in.src '[RED]Hi\r\n'
run --keys 'in.src\nout.ans\nq' vorncom
expect_status 0; expect_console vorncom; expect_unchanged out.ans
expect_file out.ans 'Hi\r\n'

# Typed names holding a NUL byte name no file, and are not cut at the NUL.
begin dec_nul_input_name
put a "$compiled_line"; put out.src 'old\r\n'
run --keys 'a\0b\nout.src\n' vorndec
expect_status 1; expect_console vorndec; expect_unchanged

begin dec_nul_output_name
put in.ans "$compiled_line"
run --keys 'in.ans\nout\0x\n' vorndec
expect_status 2; expect_console vorndec; expect_unchanged
expect_stderr 'vorndec: cannot create '\''out^@x'\'': No such file or directory'

begin com_nul_input_name
put a "$source_line"; put out.ans 'old\r\n'
run --keys 'a\0b\nout.ans\n' vorncom
expect_status 1; expect_console vorncom; expect_unchanged

begin com_nul_output_name
put in.src "$source_line"
run --keys 'in.src\nout\0x\n' vorncom
expect_status 2; expect_console vorncom; expect_unchanged
expect_stderr 'vorncom: cannot create '\''out^@x'\'': No such file or directory'

finish
if [ $failures -ne 0 ]; then
  echo "$failures fault case(s) failed"
  exit 1
fi
echo "All fault cases passed."
