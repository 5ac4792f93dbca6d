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
# output larger than any output buffer fails on a line write. The runs name the
# machine's /dev/full, so they run as the unprivileged user, who cannot replace it: a
# faulty run as root that put a file in the place of the device would take it from
# the whole machine.
begin dec_full_at_close
put in.ans "$compiled_line"
run --as-user --keys y vorndec in.ans /dev/full
expect_status 28; expect_console vorndec; expect_unchanged
expect_stderr 'vorndec: cannot close '\''/dev/full'\'': No space left on device'

begin dec_full_at_write
big in.ans $mib
run --as-user --keys y vorndec in.ans /dev/full
expect_status 28; expect_console vorndec; expect_unchanged
expect_stderr 'vorndec: cannot write '\''/dev/full'\'': No space left on device'

begin com_full_at_close
put in.src "$source_line"
run --as-user vorncom in.src /dev/full /o
expect_status 28; expect_console vorncom; expect_unchanged
expect_stderr 'vorncom: cannot close '\''/dev/full'\'': No space left on device'

begin com_full_at_write
big in.src $mib
run --as-user vorncom in.src /dev/full /o
expect_status 28; expect_console vorncom; expect_unchanged
expect_stderr 'vorncom: cannot write '\''/dev/full'\'': No space left on device'

# A directive that ends its line writes every include line but the last itself.
begin com_full_at_include_write
put main.src '[INCLUDE big.src]\r\n'
big big.src $mib; big part $mib; cat part >> big.src; rm part
run --as-user vorncom main.src /dev/full /o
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

# A folder, the output reached by another name (the file it replaces, and the new one
# being written: descriptor 4 after the input's 3, with both free when the program
# starts), and a name that holds a NUL byte, where a file named by the part before the
# NUL exists.
begin com_includes_not_found
mkdir sub
put part 'X\r\n'
put out.ans 'old\r\n'
put main.src 'A[INCLUDE sub]B\r\nC[INCLUDE ./out.ans]D\r\nE[INCLUDE part\0.src]F\r\nG[INCLUDE /dev/fd/4]H\r\n'
run vorncom main.src out.ans /o 3<&- 4<&-
expect_status 0; expect_console vorncom; expect_unchanged out.ans
expect_stderr 'main.src:1: warning: cannot open include file '\''sub'\'': Is a directory' \
    'main.src:2: warning: cannot open include file '\''./out.ans'\'': it is the output file being written' \
    'main.src:3: warning: cannot open include file '\''part^@.src'\'': No such file or directory' \
    'main.src:4: warning: cannot open include file '\''/dev/fd/4'\'': it is the output file being written'
expect_file out.ans 'AB\r\nCD\r\nEF\r\nGH\r\n'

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
  expect_absent out.src

  begin com_input_read_error
  run vorncom /proc/self/mem out.ans
  expect_status 5; expect_console vorncom; expect_unchanged out.ans
  expect_stderr 'vorncom: cannot read '\''/proc/self/mem'\'': Input/output error'
  expect_absent out.ans

  begin com_include_read_error
  put main.src 'A[INCLUDE /proc/self/mem]B\r\n'
  run vorncom main.src out.ans
  expect_status 5; expect_console vorncom; expect_unchanged out.ans
  expect_stderr 'vorncom: cannot read '\''/proc/self/mem'\'': Input/output error'
  expect_absent out.ans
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

# An output that is never lost. The output is made as a temporary file beside the file
# it replaces, renamed over it only when the conversion and every close succeeded: a
# run that ends early leaves an existing output as it was (bytes, mode, time) and no
# temporary file, and without one nothing at all.
#
# A signal in the middle of the conversion, which waits for more of its input (a FIFO).
# SHOWN is the console's end once the first 10 lines are converted.
for signal in INT TERM HUP QUIT; do
  number=$(kill -l "$signal")
  for program in vorndec vorncom; do
    if [ $program = vorndec ]; then
      output=out.src keys=y shown='  Parsing the input file..' words=()
    else
      output=out.ans keys='' shown='  Parsing the input file..' words=(/o)
    fi
    for existing in old none; do
      begin "${program:4:3}_sig${signal,,}_during_conversion_$existing"
      [ $existing = old ] && put $output 'old\r\n' && chmod 640 $output
      run_fed "$keys" "$shown" 'kill -'$signal' $pid' $program slow $output "${words[@]}"
      expect_status $((128 + number)); expect_unchanged
      [ "$temporary_seen" = 1 ] || fail "no temporary file while converting"
      [ $existing = none ] && expect_absent $output
      if [ $program = vorndec ]; then
        question=''
        [ $existing = old ] && question=' Output file exists, overwrite it (y/n)? y\n'
        expect_console_text vorndec "Decompiling slow -> out.src.\n\n$question  Parsing the input file"
      else
        expect_console_text vorncom "  Compiling SLOW -> OUT.ANS without ANSI codes enabled.\n  Parsing the input file"
      fi
    done
  done
done

# A read that fails in the middle of the input (a terminal that hangs up), with an
# existing output and without one.
for program in vorndec vorncom; do
  if [ $program = vorndec ]; then
    output=out.src keys=y shown='  Parsing the input file..' words=()
    site=0003:0015
  else
    output=out.ans keys='' shown='  Parsing the input file..' words=(/o)
    site=0004:0018
  fi
  for existing in old none; do
    begin "${program:4:3}_read_error_midway_$existing"
    [ $existing = old ] && put $output 'old\r\n'
    run_reading_a_hung_up_terminal in "$shown" --keys "$keys" $program in $output "${words[@]}"
    expect_status 5; expect_unchanged
    [ $existing = none ] && expect_absent $output
    expect_stderr "$program: cannot read 'in': Input/output error"
    case $program in
      vorndec)
        question=''
        [ $existing = old ] && question=' Output file exists, overwrite it (y/n)? y\n'
        expect_console_text vorndec "Decompiling in -> out.src.\n\n$question  Parsing the input file" \
          "Runtime error 005 at $site.\r\n" ;;
      vorncom)
        expect_console_text vorncom "  Compiling IN -> OUT.ANS without ANSI codes enabled.\n  Parsing the input file" \
          "Runtime error 005 at $site.\r\n" ;;
    esac
  done
done

# An include that fails to be read, after lines of the output were made.
begin com_include_read_error_keeps_old
put main.src 'A\r\nB\r\n[INCLUDE /proc/self/mem]\r\n'
put out.ans 'old\r\n'
run vorncom main.src out.ans /o
if [ "$status" = 5 ]; then
  expect_unchanged; expect_console_text vorncom \
    '  Compiling MAIN.SRC -> OUT.ANS without ANSI codes enabled.\n  Parsing the input file' \
    'Runtime error 005 at 0005:0021.\r\n'
  expect_stderr 'vorncom: cannot read '\''/proc/self/mem'\'': Input/output error'
else
  expect_status 5
fi

# A full file system: a tmpfs of 16 KiB that holds the old output. A small output fails
# when it is closed (its bytes are written then), a large one on a line write.
if small_file_system 16; then
  for program in vorndec vorncom; do
    for size in close write; do
      begin "${program:4:3}_small_disk_full_at_$size"
      small_file_system 16
      if [ $size = close ]; then big in 20000; else big in $mib; fi
      put small/out 'old\r\n'; chmod 604 small/out
      if [ $program = vorndec ]; then
        run --keys y vorndec in small/out
      else
        run vorncom in small/out /o
      fi
      expect_status 28; expect_unchanged
      [ -z "$(temporaries)" ] || fail "temporary files left: $(temporaries)"
      verb=close
      [ $size = write ] && verb=write
      expect_stderr "$program: cannot $verb 'small/out': No space left on device"
      grep -q "Runtime error 028 at $(case $program/$size in
        */close) echo 0002:00E3 ;; vorndec/write) echo 0003:0062 ;; *) echo 0004:0067 ;;
        esac)" "$root/$case_name.console" || fail "console: $(tail -c 80 "$root/$case_name.console")"
    done
  done
  # Without an old file, nothing is left.
  begin com_small_disk_full_new_output
  small_file_system 16
  big in 20000
  run vorncom in small/out
  expect_status 28; expect_unchanged; expect_absent small/out
  expect_stderr "vorncom: cannot close 'small/out': No space left on device"
  expect_console_text vorncom '  Compiling IN -> SMALL/OUT without ANSI codes enabled.\n  Parsing the input file' \
    'Done!\n\nRuntime error 028 at 0002:00E3.\r\n'
else
  echo "full file system: skipped (only the superuser mounts a small tmpfs)"
fi

# Written directly, as before, where a rename would not replace what the name writes
# to: the process's own descriptors, a file of several links, a FIFO, a file in a
# folder that takes no new file or lets only the file's owner replace it.
compiled='Hello \033[31mworld\r\n'
begin com_output_own_descriptor
put in.src 'Hello [RED]world\r\n'
put held.ans 'old\r\n'
for name in /dev/fd/5 /proc/self/fd/5; do
  inode=$(stat -c %i held.ans)
  run vorncom in.src $name /a /o 5<>held.ans
  expect_status 0; expect_file held.ans "$compiled"
  [ "$(stat -c %i held.ans)" = "$inode" ] || fail "$name: held.ans was replaced"
  [ -z "$(temporaries)" ] || fail "temporary files left: $(temporaries)"
  put held.ans 'old\r\n'
done

# Standard output redirected to a file, and the output /dev/stdout: the bytes go to
# that file, which stays the same file. As the unprivileged user, like the full device.
begin dec_output_standard_output_to_file
put in.ans 'Hello \006A\r\n'
: > "$root/$case_name.captured"
[ ${#unprivileged[@]} -gt 0 ] && chown 65534:65534 "$root/$case_name.captured"
inode=$(stat -c %i "$root/$case_name.captured")
printf y | "${unprivileged[@]}" "$user_bin_dir/vorndec" in.ans /dev/stdout \
  > "$root/$case_name.captured" 2>/dev/null
status=$?
expect_status 0
[ "$(stat -c %i "$root/$case_name.captured")" = "$inode" ] || fail "the captured file was replaced"
grep -q 'Hello \[USERNAME\]' "$root/$case_name.captured" || fail "the output is not in the file"
[ -z "$(temporaries)" ] || fail "temporary files left: $(temporaries)"

begin com_output_hard_links
put in.src 'Hello [RED]world\r\n'
put out.ans 'old\r\n'; ln out.ans other.ans
inode=$(stat -c %i out.ans)
run vorncom in.src out.ans /a /o
expect_status 0; expect_file out.ans "$compiled"; expect_file other.ans "$compiled"
[ "$(stat -c %i out.ans)" = "$inode" ] || fail "out.ans is another file now"

begin com_output_fifo
put in.src 'Hello [RED]world\r\n'
mkfifo out.ans
cat out.ans > "$root/$case_name.piped" &
reader=$!
run vorncom in.src out.ans /a /o
wait $reader
expect_status 0; expect_unchanged
cmp -s <(printf '%b' "$compiled") "$root/$case_name.piped" || fail "the FIFO did not get the output"

if [ ${#unprivileged[@]} -gt 0 ]; then
  begin com_output_in_closed_folder
  put in.src 'Hello [RED]world\r\n'
  mkdir closed; put closed/out.ans 'old\r\n'; chmod 666 closed/out.ans
  chown 65534:65534 closed; chmod 555 closed
  run --as-user vorncom in.src closed/out.ans /a /o
  expect_status 0; expect_file closed/out.ans "$compiled"
  [ -z "$(temporaries)" ] || fail "temporary files left: $(temporaries)"

  # A sticky folder (as /tmp) lets only the owner replace a file: one owned by another
  # user is written in place, as before.
  begin com_output_in_sticky_folder
  put in.src 'Hello [RED]world\r\n'
  mkdir -m 1777 shared; put shared/out.ans 'old\r\n'; chmod 666 shared/out.ans
  inode=$(stat -c %i shared/out.ans)
  run --as-user vorncom in.src shared/out.ans /a /o
  expect_status 0; expect_file shared/out.ans "$compiled"
  [ "$(stat -c %i shared/out.ans)" = "$inode" ] || fail "out.ans is another file now"
  [ -z "$(temporaries)" ] || fail "temporary files left: $(temporaries)"

  # A rename that fails is a failed close with its own location, and the old file
  # stays: the file changes owner while it is being replaced, in a sticky folder.
  for program in vorndec vorncom; do
    begin "${program:4:3}_output_rename_refused"
    mkdir -m 1777 shared; put shared/out 'old\r\n'; chmod 666 shared/out
    chown 65534:65534 shared/out
    if [ $program = vorndec ]; then
      run_fed --as-user y '  Parsing the input file..' 'chown 0:0 shared/out' vorndec slow shared/out
    else
      run_fed --as-user '' '  Parsing the input file..' 'chown 0:0 shared/out' vorncom slow shared/out /o
    fi
    expect_status 1
    expect_unchanged
    [ "$temporary_seen" = 1 ] || fail "no temporary file while converting"
    expect_stderr "$program: cannot close 'shared/out': Operation not permitted"
    if [ $program = vorndec ]; then
      expect_console_text vorndec 'Decompiling slow -> shared/out.\n\n Output file exists, overwrite it (y/n)? y\n  Parsing the input file' \
        'Done!\n\nRuntime error 001 at 0002:00F1.\r\n'
    else
      expect_console_text vorncom '  Compiling SLOW -> SHARED/OUT without ANSI codes enabled.\n  Parsing the input file' \
        'Done!\n\nRuntime error 001 at 0002:00F1.\r\n'
    fi
  done

  # A file that may not be written fails as before, after the question, and stays.
  begin dec_output_read_only
  hand_to_user
  put in.ans "$compiled_line"; put out.src 'old\r\n'; chmod 444 out.src
  run --as-user --keys y vorndec in.ans out.src
  expect_status 13; expect_unchanged
  expect_stderr 'vorndec: cannot create '\''out.src'\'': Permission denied'
  expect_console_text vorndec 'Decompiling in.ans -> out.src.\n\n Output file exists, overwrite it (y/n)? y\nRuntime error 013 at 0002:00A4.\r\n'

  # The replaced file keeps its owner and its mode.
  begin com_output_keeps_owner_and_mode
  put in.src 'Hello [RED]world\r\n'
  put out.ans 'old\r\n'; chown 65534:65534 out.ans; chmod 604 out.ans
  run vorncom in.src out.ans /a /o
  expect_status 0; expect_file out.ans "$compiled"
  [ "$(stat -c '%u:%g %a' out.ans)" = "65534:65534 604" ] ||
    fail "out.ans is now $(stat -c '%u:%g %a' out.ans)"
else
  echo "owners and folders of other users: skipped (needs the superuser)"
fi

# A link as the output name stays a link; the file it leads to is replaced, in its own
# folder, with its mode.
begin com_output_through_link
put in.src 'Hello [RED]world\r\n'
mkdir art board; put art/menu.ans 'old\r\n'; chmod 640 art/menu.ans
ln -s ../art/menu.ans board/menu.ans
run vorncom in.src board/menu.ans /a /o
expect_status 0
[ -L board/menu.ans ] || fail "board/menu.ans is no link now"
expect_file art/menu.ans "$compiled"
[ "$(stat -c %a art/menu.ans)" = 640 ] || fail "art/menu.ans has mode $(stat -c %a art/menu.ans)"
[ -z "$(temporaries)" ] || fail "temporary files left: $(temporaries)"

finish
if [ $failures -ne 0 ]; then
  echo "$failures fault case(s) failed"
  exit 1
fi
echo "All fault cases passed."
