#!/usr/bin/env bash
# End to end, vorn compile, decompile and check: every option and every refusal, with
# standard output, standard error, exit status and the files left behind checked.
#
#   bash run.sh BIN_DIR
#
# Covered: output names (next to the input, -o, -d, --ext, -r mirroring a tree), standard
# input and output, includes (the naming file's folder, then -I, then the working
# folder; an empty name refused), --utf8 both ways and its errors, -f and the refusals
# (an existing output, the input under another name, another input, two inputs to one
# output, a missing input, a folder, an unreadable input or folder), mode and symbolic
# links of replaced outputs, a full device with the old output intact, an interrupt
# during a conversion, -q, -v, -j, usage errors, --help, and check's status.
# The unreadable cases run as uid 65534 when root (setpriv, util-linux); the full-device
# case mounts a small tmpfs and is skipped where that is not allowed.
set -u
. "$(dirname "$0")/../lib.sh"
suite_start BIN_DIR "$@"

if [ "$(id -u)" = 0 ]; then
  . "$top/tools/lib.sh"
  need_packages util-linux bsdutils zsh python3-pyte || exit 1
fi
. "$here/helpers.sh"

src='Hello [USERNAME], [RED][HIGH]welcome[RESET]\r\n[GOTOXY(5,10)]Menu[PAUSE]\r\n'
ans='Hi \006A \033[1;31mthere\033[0m\r\n\033[2J\001\r\n'

# --- output names ---------------------------------------------------------------------

begin compile_next_to_input
put menu.src "$src"
put sub/more.src "$src[CLRSCN]\r\n"
run compile menu.src sub/more.src
expect_status 0; expect_err ''; expect_no_out
classic vorncom menu.src classic.ans
expect_same menu.ans classic.ans
classic vorncom sub/more.src classic-more.ans
expect_same sub/more.ans classic-more.ans

begin compile_ansi_long_and_short
put menu.src "$src"
run compile -a menu.src
expect_status 0; expect_err ''
classic vorncom menu.src classic.ans /a
expect_same menu.ans classic.ans
run compile --ansi --force menu.src
expect_status 0; expect_same menu.ans classic.ans

begin decompile_next_to_input
put art.ANS "$ans"
run decompile art.ANS
expect_status 0; expect_err ''; expect_no_out
classic vorndec art.ANS classic.src
expect_same art.SRC classic.src

begin output_option
put menu.src "$src"
run compile -a -o out.bin menu.src
expect_status 0; expect_err ''
classic vorncom menu.src classic.ans /a
expect_same out.bin classic.ans
expect_absent menu.ans
run compile -a --output=other.bin menu.src
expect_status 0; expect_same other.bin classic.ans

begin dir_option_and_ext
put a/menu.src "$src"
put b/logoff.txt "Bye [USERNAME]\r\n"
run compile -d out --ext .asc a/menu.src b/logoff.txt
expect_status 0; expect_err ''
classic vorncom a/menu.src classic.ans
expect_same out/menu.asc classic.ans
expect_file out/logoff.asc 'Bye \006A\r\n'
run decompile -d back out/menu.asc
expect_status 0
classic vorndec out/menu.asc classic.src
expect_same back/menu.src classic.src

begin output_name_near_the_length_limit
# 252 bytes: a name the system takes, with no room for a temporary file's additions.
long=$(printf 'n%.0s' $(seq 248))
put "$long.src" "$src"
run compile "$long.src"
expect_status 0; expect_err ''
classic vorncom "$long.src" classic.ans
expect_same "$long.ans" classic.ans
run compile -f -a "$long.src"
expect_status 0; expect_err ''
expect_no_temporaries

begin recursive_mirrors_tree
put theme/main.src "Main [CLS]\r\n"
put theme/menus/file.src "Files [PAUSE]\r\n"
put theme/menus/deep/msg.SRC "Msgs [BELL]\r\n"
put theme/notes.txt "not a source\r\n"
run compile -r -d out theme
expect_status 0; expect_err ''
expect_file out/main.ans 'Main \014\r\n'
expect_file out/menus/file.ans 'Files \001\r\n'
expect_file out/menus/deep/msg.ANS 'Msgs \007\r\n'
expect_absent out/notes.ans
run decompile -r --ext ans out
expect_status 0
expect_file out/menus/deep/msg.SRC 'Msgs [BELL]\r\n'
run compile -r theme/menus
expect_status 0
expect_file theme/menus/deep/msg.ANS 'Msgs \007\r\n'
put empty/readme.txt 'x'
run compile -r empty
expect_status 1; expect_err 'vorn: empty: holds no .src file\n'

begin letter_case_comes_back
# A DOS board's names are upper case: its extensions come back as they were.
put art/MMENU.ANS "$ans"
put art/menu.ans "$ans"
put art/Logon.Ans "$ans"
put art/deep/BYE.ANS "$ans"
run decompile art/MMENU.ANS art/menu.ans art/Logon.Ans
expect_status 0; expect_err ''
expect_absent art/MMENU.src art/Logon.SRC
classic vorndec art/MMENU.ANS classic.src
expect_same art/MMENU.SRC classic.src
expect_same art/menu.src classic.src
expect_same art/Logon.src classic.src
run compile -a -d out art/MMENU.SRC art/menu.src art/Logon.src
expect_status 0; expect_err ''
expect_same out/MMENU.ANS art/MMENU.ANS
expect_same out/menu.ans art/menu.ans
expect_same out/Logon.ans art/Logon.Ans
run decompile -r -d src art
expect_status 0
expect_same src/deep/BYE.SRC classic.src
run compile -a -r -d ansi src
expect_status 0
expect_same ansi/deep/BYE.ANS art/deep/BYE.ANS
expect_absent ansi/deep/BYE.ans
# A name beside one that differs only in case: a clear error, with or without -f.
put old/mmenu.ans 'old'
for force in '' -f -u; do
  # shellcheck disable=SC2086
  run compile $force -d old art/MMENU.SRC
  expect_status 1
  expect_err 'vorn: art/MMENU.SRC: old/MMENU.ANS would stand beside mmenu.ans, a name that differs only in letter case; not written\n'
done
expect_absent old/MMENU.ANS
expect_file old/mmenu.ans 'old'
put art/mmenu.src 'x\r\n'
run compile -f -d old art/mmenu.src
expect_status 0
expect_file old/mmenu.ans 'x\r\n'

begin extensions_of_a_run
put art/menu.ans "$ans"
put art/MAIN.ASC "$ans"
put art/news.msg "$ans"
put art/sub/bye.Msg "$ans"
put art/sub/notes.txt 'x'
ln -s sub art/link
ln -s nowhere art/broken.msg
mkfifo art/pipe.asc
classic vorndec art/menu.ans classic.src
run decompile -r -d src --ext asc --ext msg,.ANS art
expect_status 0; expect_err ''
expect_same src/MAIN.SRC classic.src
expect_same src/menu.src classic.src
expect_same src/news.src classic.src
expect_same src/sub/bye.src classic.src
expect_absent src/notes.src src/link src/pipe.src src/broken.src
# -v names what -r skipped and why, and counts it all at the end.
run decompile -v -r -d v --ext asc,msg art
expect_status 0
expect_err 'art/MAIN.ASC -> v/MAIN.SRC\nart/broken.msg: skipped (not a regular file)\nart/link: skipped (a link to a folder, not entered)\nart/menu.ans: skipped (not .asc or .msg)\nart/news.msg -> v/news.src\nart/pipe.asc: skipped (not a regular file)\nart/sub/bye.Msg -> v/sub/bye.src\nart/sub/notes.txt: skipped (not .asc or .msg)\nvorn decompile: 3 converted, 5 skipped by -r (2 not .asc or .msg, 1 link to a folder, 2 not regular files)\n'
# Two inputs that would write one source stay refused; one -d per extension keeps them
# apart, and --ext asc compiles back to .asc.
put two/menu.asc "$ans"
put two/menu.msg "$ans"
run decompile -r -d both --ext asc,msg two
expect_status 1
expect_err 'vorn: two/menu.asc: both/menu.src would also be written for two/menu.msg; neither is written\nvorn: two/menu.msg: both/menu.src would also be written for two/menu.asc; neither is written\n'
run decompile -r -d asc --ext asc two
expect_status 0
run decompile -r -d msg --ext msg two
expect_status 0
run compile -a -r -d back --ext asc asc
expect_status 0
expect_same back/menu.asc two/menu.asc
# check takes --ext too.
put srcs/a.src 'A [USRNAME]\r\n'
put srcs/b.inc 'B [USRNAME]\r\n'
run check -r --ext src,inc srcs
expect_status 1
[ "$(grep -c ': warning: ' "$work.err")" = 2 ] || fail "check --ext src,inc: not both files checked"
run check -v -r srcs
expect_status 1
tail -1 "$work.err" | grep -qxF 'vorn check: 1 checked, 1 skipped by -r (1 not .src)' ||
  fail "check -v: $(tail -1 "$work.err")"

begin update_writes_what_changed
put src/a.src 'A [RED]\r\n'
put src/b.src 'B [INCLUDE part.inc]\r\n'
put src/part.inc 'part\r\n'
put src/sub/c.src 'C\r\n'
touch -d '2020-01-01 00:00' src/a.src src/b.src src/part.inc src/sub/c.src
run compile -u -r -d out -j 3 src
expect_status 0; expect_err ''
expect_file out/a.ans 'A \r\n'
expect_file out/b.ans 'B part\r\n'
# Up to date: nothing written, nothing said; -v counts them.
for f in out/a.ans out/b.ans out/sub/c.ans; do printf 'kept' > "$f"; touch -d '2021-01-01 00:00' "$f"; done
run compile -u -r -d out src
expect_status 0; expect_err ''
expect_file out/a.ans 'kept'
# A newer source, and a newer include, are compiled again without -f.
touch -d '2022-01-01 00:00' src/a.src src/part.inc
run compile -u -v -r -d out -j 2 src
expect_status 0
expect_err 'src/a.src -> out/a.ans\nsrc/b.src -> out/b.ans\nsrc/part.inc: skipped (not .src)\nvorn compile: 2 converted, 1 up to date, 1 skipped by -r (1 not .src)\n'
expect_file out/a.ans 'A \r\n'
expect_file out/b.ans 'B part\r\n'
expect_file out/sub/c.ans 'kept'
# A source changed at the very time of its output (the system's clock for files moves
# in steps) may have been saved after it: it is compiled again.
touch -d '2024-01-01 00:00' src/sub/c.src out/sub/c.ans
run compile -u -d out/sub src/sub/c.src
expect_status 0
expect_file out/sub/c.ans 'C\r\n'
# An include that went missing makes the output outdated too.
touch -d '2023-01-01 00:00' out/b.ans
mv src/part.inc src/part.old
run compile -u -d out src/b.src
expect_status 0
expect_err "src/b.src:1: warning: cannot open include file 'part.inc': No such file or directory\n"
expect_file out/b.ans 'B \r\n'
# The same for decompile, next to the input.
put art.ans "$ans"
run decompile -u art.ans
expect_status 0
printf 'kept' > art.src
touch -d '2020-01-01 00:00' art.ans
run decompile -u art.ans
expect_status 0; expect_file art.src 'kept'
touch art.ans
run decompile -u art.ans
expect_status 0
classic vorndec art.ans classic.src
expect_same art.src classic.src

begin folder_that_takes_no_files_is_one_error
for i in 1 2 3; do put "src/locked/f$i.src" "F$i\r\n"; done
put src/open/g.src 'G\r\n'
put src/z.src 'Z\r\n'
mkdir -p out/locked
chmod 555 out/locked
chown -R 65534:65534 . 2>/dev/null
for jobs in 1 4; do
  rm -f out/open/g.ans out/z.ans
  run --user compile -r -d out -j $jobs src
  expect_status 1
  expect_err 'vorn: out/locked: no new file can be made in this folder: Permission denied; its outputs are not written\nvorn compile: 2 converted, 1 failed, 2 more not written (their folder is named above)\n'
  expect_file out/open/g.ans 'G\r\n'
  expect_file out/z.ans 'Z\r\n'
done
# A folder that cannot be made is said once as well.
put blocker 'x'
run compile -r -d blocker/out src
expect_status 1
expect_err 'vorn: blocker/out/locked: cannot create folder: Not a directory; its outputs are not written\nvorn: blocker/out/open: cannot create folder: Not a directory; its outputs are not written\nvorn: blocker/out: cannot create folder: Not a directory; its outputs are not written\nvorn compile: 0 converted, 3 failed, 2 more not written (their folder is named above)\n'

begin standard_input_and_output
put menu.src "$src"
put art.ans "$ans"
run --stdin menu.src compile -a -
expect_status 0; expect_err ''
classic vorncom menu.src classic.ans /a
expect_same "$work.out" classic.ans
run --stdin art.ans decompile -
classic vorndec art.ans classic.src
expect_same "$work.out" classic.src
run decompile -o - art.ans
expect_status 0; expect_same "$work.out" classic.src
run --stdin art.ans decompile -o piped.src -
expect_status 0; expect_same piped.src classic.src; expect_no_out
run --stdin menu.src compile - -d out
expect_status 2
# Standard output that takes nothing: an error of that file, not a silent success.
"$bin_dir/vorn" decompile -o - art.ans > /dev/full 2> "$work.err"
status=$?
expect_status 1; expect_err 'vorn: (standard output): cannot write: No space left on device\n'

begin closed_standard_streams
# A closed standard stream's number went to the next file opened: the warnings of one
# file then went into the outputs of others. (That depends on the timing of the jobs;
# five runs with both streams closed showed it nearly always.)
for i in $(seq 100); do put "f$i.src" "Hello [USRNAME] $i\r\n"; done
for _ in 1 2 3 4 5; do
  rm -f f*.ans
  "$bin_dir/vorn" compile -j 2 f*.src >&- 2>&-
  status=$?
  expect_status 0
  grep -l 'warning' f*.ans > /dev/null && break
done
grep -l 'warning' f*.ans > /dev/null && fail "warnings went into outputs: $(grep -l warning f*.ans | head -3)"
# A closed standard output still fails the file written to it.
"$bin_dir/vorn" compile -o - f1.src >&- 2> "$work.err"
status=$?
expect_status 1
expect_err "f1.src:1: warning: [USRNAME] is not a keyword and is copied as written; did you mean [USERNAME]?\nvorn: (standard output): cannot write: Bad file descriptor\n"

begin standard_streams_redirected_to_an_input
# Decompiled output appended to its own input would grow it as fast as it is read.
put art.ans "$ans"
put b.src 'B\r\n'
timeout 10 "$bin_dir/vorn" decompile -o - art.ans >> art.ans 2> "$work.err"
status=$?
expect_status 1; expect_err 'vorn: art.ans: standard output is the input file; not written\n'
expect_file art.ans "$ans"
"$bin_dir/vorn" compile - b.src < art.ans >> b.src 2> "$work.err"
status=$?
expect_status 1
expect_err 'vorn: (standard input): standard output is an input of this run (b.src); not written\n'
expect_file b.src 'B\r\n'
expect_file b.ans 'B\r\n'
put b.ans 'old\r\n'
# Standard input read from the file that -o or another input's output names.
run --stdin art.ans decompile -f -o art.ans -
expect_status 1; expect_err 'vorn: (standard input): art.ans is the input file; not replaced\n'
expect_file art.ans "$ans"
run --stdin b.ans compile -f - b.src
expect_status 1; expect_err 'vorn: b.src: b.ans is an input of this run (standard input); not replaced\n'
expect_file b.ans 'old\r\n'

# --- includes -------------------------------------------------------------------------

begin include_search_order
put sub/main.src '[INCLUDE part.src][INCLUDE common.src][INCLUDE top.src]\r\n'
put sub/part.src 'from sub\r\n'
put part.src 'from work\r\n'
put lib/part.src 'from lib\r\n'
put lib/common.src 'common from lib\r\n'
put common.src 'common from work\r\n'
put top.src 'top from work\r\n'
run compile -I lib sub/main.src
expect_status 0; expect_err ''
expect_file sub/main.ans 'from subcommon from libtop from work\r\n'

begin include_dos_names
put sub/main.src '[INCLUDE PARTS\\HEADER.SRC][INCLUDE Common.Src][INCLUDE twice.src]\r\n'
put sub/parts/header.src 'header\r\n'
put lib/common.src 'common\r\n'
put TWICE.src 'one\r\n'
put Twice.src 'other\r\n'
run compile -I lib sub/main.src
expect_status 0
expect_err "sub/main.src:1: warning: cannot open include file 'twice.src': more than one entry differs from it only in letter case\n"
expect_file sub/main.ans 'headercommon\r\n'

begin include_of_an_output_of_the_run
# b.src includes what a.src compiles to: it would read the old or the new a.ans as the
# jobs happen to run.
put a.src 'A [RED]\r\n'
put a.ans 'old A\r\n'
put b.src '[INCLUDE a.ans]\r\n'
run compile -f -j 2 a.src b.src
expect_status 0
expect_err "b.src:1: warning: cannot open include file 'a.ans': it is an output of this run\n"
expect_file b.ans '\r\n'
run compile -f b.src
expect_status 0; expect_err ''
expect_file b.ans 'A \r\n'

begin include_empty_name_refused
put main.src 'before\r\n[INCLUDE  ]\r\nafter\r\n'
put ok.src 'fine\r\n'
run --stdin ok.src compile main.src ok.src
expect_status 1
expect_err 'vorn: main.src:2: an include without a name would read standard input; refused\n'
expect_absent main.ans
expect_file ok.ans 'fine\r\n'

# --- --utf8 ---------------------------------------------------------------------------

begin utf8_decompile_and_back
put art.ans 'A\xb0\xb1\xb2\xdb \x82t\xe9\x7f\x01\t\x10\x00\x1b[31mred\r\nline\ntwo\r\n'
run decompile --utf8 art.ans
expect_status 0; expect_err ''
# CP437 as Unicode; plain control bytes as control pictures; TAB, the bare LF and CR LF
# kept.
expect_file art.src 'A\u2591\u2592\u2593\u2588 \u00e9t\u0398\u2302[PAUSE]\t\u2410\u2400[RED]red\r\nline\ntwo\r\n'
run compile -a --utf8 -o back.ans art.src
expect_status 0
run decompile -o plain.src art.ans
run compile -a -o plain.ans plain.src
expect_same back.ans plain.ans

# Line ends right at the end of the reader's first 256 KiB, both ways: a CR LF split by
# it, a bare CR before it, and the file's end there, with and without a line end.
begin line_ends_at_the_reader_chunk_boundary
chunk=262144
{ head -c $((chunk - 1)) /dev/zero | tr '\0' x; printf '\r\nnext'; } > split.ans
{ head -c $((chunk - 1)) /dev/zero | tr '\0' x; printf '\rnext\r\n'; } > bare.ans
{ head -c $((chunk - 2)) /dev/zero | tr '\0' x; printf '\r\n'; } > ended.ans
{ head -c $((chunk - 1)) /dev/zero | tr '\0' x; printf '\r'; } > cr.ans
{ head -c $((chunk - 1)) /dev/zero | tr '\0' x; printf '\r\n\x1a'; } > ctrl_z.ans
run decompile split.ans bare.ans ended.ans cr.ans ctrl_z.ans
expect_status 0; expect_err ''
for f in split bare ended cr ctrl_z; do
  expect_same $f.ans $f.src
  mv $f.ans $f.classic
done
run compile split.src bare.src ended.src cr.src ctrl_z.src
expect_status 0; expect_err ''
for f in split bare ended cr ctrl_z; do expect_same $f.classic $f.ans; done
# The same through standard input, which comes in pieces of a pipe's size.
cat bare.src | "$bin_dir/vorn" decompile -o - - > piped.src
expect_same bare.src piped.src

# Warnings and errors count lines as an editor does: every LF ends one, a bare CR none.
begin warnings_count_lines_as_an_editor
put lf.src '1\n2\n3\n4\n5\n6\n7\n8\n9\n[USRNAME]\n'
put cr.src 'a\rb\r\n[USRNAME]\r\n'
run check lf.src cr.src
expect_status 1
expect_err "lf.src:1: warning: the lines end in LF without CR, so the whole file is read as \
one line; convert it to CR LF line ends, for example with: unix2dos lf.src; or, for art \
made for a host that adds the CR, compile with --lf newline\n\
lf.src:10: warning: [USRNAME] is not a keyword and is copied as written; did you mean \
[USERNAME]?\ncr.src:2: warning: [USRNAME] is not a keyword and is copied as written; did \
you mean [USERNAME]?\n"

begin utf8_errors_name_file_and_line
put euro.src 'fine\r\nstill fine\nprice 5\u20ac\r\n'
put bad.src 'one\r\n\xe9t\xe9\r\n'
put glyphs.src '\u263a\u2302\u240d|\u2421\u00a0\r\n'
run compile --utf8 euro.src bad.src glyphs.src
expect_status 1
expect_err "vorn: euro.src:3: U+20AC '\u20ac' has no CP437 form\nvorn: bad.src:2: invalid UTF-8 (byte E9)\n"
expect_absent euro.ans bad.ans
# A picture of CR is a CR: a byte of its line, as only CR LF ends one.
expect_file glyphs.ans '\x01\x7f\r|\x7f\xff\r\n'

# --- refusals ---------------------------------------------------------------------------

begin existing_output_needs_force
put menu.src "$src"
put menu.ans 'old'
chmod 640 menu.ans
run compile menu.src
expect_status 1; expect_err 'vorn: menu.ans: already exists (-f replaces it)\n'
expect_file menu.ans 'old'
run compile -f menu.src
expect_status 0; expect_err ''
classic vorncom menu.src classic.ans
expect_same menu.ans classic.ans
[ "$(stat -c %a menu.ans)" = 640 ] || fail "mode $(stat -c %a menu.ans), expected 640"
expect_no_temporaries

begin new_outputs_take_the_file_creation_mask
put art/menu.src "$src"
put art/sub/logo.src "$src"
saved_mask=$(umask)
umask 027
run compile -d out -r art
expect_status 0
run compile -o one.ans art/menu.src
expect_status 0
umask "$saved_mask"
for made in out/menu.ans out/sub/logo.ans one.ans; do
  [ "$(stat -c %a "$made")" = 640 ] || fail "$made: mode $(stat -c %a "$made"), expected 640"
done
# A replaced output keeps its own mode, whatever the mask.
chmod 604 out/menu.ans
run compile -f -d out -r art
expect_status 0
[ "$(stat -c %a out/menu.ans)" = 604 ] || fail "mode $(stat -c %a out/menu.ans), expected 604"
expect_no_temporaries

begin symbolic_link_output_target_replaced
put menu.src "$src"
put real/menu.ans 'old'
ln -s real/menu.ans menu.ans
run compile -f menu.src
expect_status 0
[ -L menu.ans ] || fail "menu.ans is no longer a symbolic link"
classic vorncom menu.src classic.ans
expect_same real/menu.ans classic.ans
# Links in a loop reach no file, but they are there: not replaced, even with -f.
ln -s loop.ans loop.src.ans
ln -s loop.src.ans loop.ans
for force in '' -f; do
  # shellcheck disable=SC2086
  run compile $force -o loop.ans menu.src
  expect_status 1; expect_err 'vorn: loop.ans: cannot open: Too many levels of symbolic links\n'
done
[ -L loop.ans ] && [ -L loop.src.ans ] || fail "a link of the loop was replaced"

begin output_is_the_input
put menu.src "$src"
ln menu.src hard.ans
ln -s menu.src soft.ans
run compile -f -o menu.src menu.src
expect_status 1; expect_err 'vorn: menu.src: menu.src is the input file; not replaced\n'
run compile -f -o hard.ans menu.src
expect_status 1; expect_err 'vorn: menu.src: hard.ans is the input file; not replaced\n'
run compile -f -o "$work/soft.ans" menu.src
expect_status 1; expect_err "vorn: menu.src: $work/soft.ans is the input file; not replaced\n"
expect_file menu.src "$src"

begin output_is_another_input
put a.src 'A\r\n'
put a.ans 'source named ans\r\n'
put b.src 'B\r\n'
run compile -f a.src a.ans b.src
expect_status 1
expect_err 'vorn: a.src: a.ans is an input of this run; not replaced\nvorn: a.ans: a.ans is the input file; not replaced\n'
expect_file a.ans 'source named ans\r\n'
expect_file b.ans 'B\r\n'
# Another input under another name: y.ans is x.src.
put x.src 'source\r\n'
ln x.src y.ans
put x.ans 'X\r\n'
run decompile -f x.ans y.ans
expect_status 1
expect_err 'vorn: x.ans: x.src is an input of this run (y.ans); not replaced\n'
expect_file x.src 'source\r\n'
expect_file y.src 'source\r\n'

begin two_inputs_one_output
put x/menu.src 'X\r\n'
put y/menu.src 'Y\r\n'
put z/other.src 'Z\r\n'
run compile -d out x/menu.src y/menu.src z/other.src
expect_status 1
expect_err 'vorn: x/menu.src: out/menu.ans would also be written for y/menu.src; neither is written\nvorn: y/menu.src: out/menu.ans would also be written for x/menu.src; neither is written\n'
expect_absent out/menu.ans
expect_file out/other.ans 'Z\r\n'

begin missing_input_and_directory_go_on
put b.src 'B\r\n'
mkdir folder
run compile missing.src folder b.src
expect_status 1
expect_err 'vorn: missing.src: No such file or directory\nvorn: folder: is a directory (-r converts the files in it)\n'
expect_file b.ans 'B\r\n'

begin unreadable_input_and_folder
put secret.src 'S\r\n'
put open.src 'O\r\n'
chmod 000 secret.src
mkdir -m 755 locked
chown 65534:65534 . 2>/dev/null
run --user compile secret.src open.src -d locked
expect_status 1
expect_err 'vorn: secret.src: Permission denied\nvorn: locked: no new file can be made in this folder: Permission denied; its outputs are not written\n'
run --user compile secret.src open.src
expect_status 1; expect_err 'vorn: secret.src: Permission denied\n'
expect_file open.ans 'O\r\n'
expect_absent secret.ans
# An output that may be written but whose folder takes no new file: it is not
# written over in place, where a failure would leave half of it.
put fixed/open.ans 'old'
chmod 666 fixed/open.ans
chmod 555 fixed
run --user compile -f -d fixed open.src
expect_status 1
expect_err 'vorn: fixed: no new file can be made in this folder: Permission denied; its outputs are not written\n'
expect_file fixed/open.ans 'old'

begin full_device_keeps_old_output
if [ "$(id -u)" = 0 ] && mkdir full && mount -t tmpfs -o size=64k tmpfs full 2>/dev/null; then
  { for i in $(seq 20000); do printf 'line %05d [USERNAME] [RED]\r\n' "$i"; done; } > big.src
  put full/big.ans 'old output'
  run compile -f -o full/big.ans big.src
  expect_status 1
  expect_err 'vorn: full/big.ans: cannot write: No space left on device\n'
  expect_file full/big.ans 'old output'
  expect_no_temporaries
  umount full
else
  echo "full_device_keeps_old_output: skipped (needs root and tmpfs mounts)"
fi

begin interrupt_leaves_no_partial_output
put out.ans 'old output'
mkfifo slow.src
# The input is a pipe that is fed, then held open: the conversion is surely under way
# (its temporary file has bytes) when Ctrl-C's signal comes.
# A shell starts background jobs with Ctrl-C ignored; the run gets it back as a
# terminal would deliver it.
env --default-signal=INT "$bin_dir/vorn" compile -f -o out.ans slow.src 2> "$work.err" &
pid=$!
exec 3> slow.src
for i in $(seq 40000); do printf 'line %05d [USERNAME] [RED] and some more text\r\n' "$i"; done >&3
for _ in $(seq 100); do
  [ -n "$(find . -name '.out.ans.*' -size +1k)" ] && break
  sleep 0.05
done
[ -n "$(find . -name '.out.ans.*' -size +1k)" ] || fail "no temporary file during the run"
kill -INT $pid
wait $pid
status=$?
exec 3>&-
expect_status 130
expect_file out.ans 'old output'
expect_no_temporaries

# --- messages and jobs ----------------------------------------------------------------

begin quiet_and_verbose
put a.src 'A\r\n'
put b.src '[INCLUDE nowhere.src]\r\n'
run compile -v a.src b.src missing.src
expect_status 1
expect_err "a.src -> a.ans\nb.src:1: warning: cannot open include file 'nowhere.src': No such file or directory\nb.src -> b.ans\nvorn: missing.src: No such file or directory\nvorn compile: 2 converted, 1 failed\n"
rm a.ans b.ans
run compile -q a.src b.src missing.src
expect_status 1; expect_err 'vorn: missing.src: No such file or directory\n'

begin jobs_do_not_change_output
for i in $(seq 60); do
  put "in/f$i.src" "File $i [USERNAME] [RED][HIGH]x\r\n[INCLUDE part$((i % 7)).src]\r\n"
done
for i in 0 1 2 3 4; do put "in/part$i.src" "part $i [BLUE]\r\n"; done
# Parts 5 and 6 are missing (warnings), and one file is refused.
put in/f13.src '[INCLUDE  ]\r\n'
run compile -r -a -d one -j 1 in
expect_status 1
cp "$work.err" one.err
grep -q '^in/f5.src:2: warning: cannot open include file .part5.src.' one.err || fail "the warning of f5.src is missing"
run compile -r -a -d many -j 16 in
expect_status 1
expect_same one.err "$work.err"
diff -r one many > /dev/null || fail "outputs differ between -j 1 and -j 16"
run compile -r -a -d default in
diff -r one default > /dev/null || fail "outputs differ between -j 1 and the default"

begin progress_bar_on_a_terminal
mkfifo slow.src
# A run that lasts: its input comes through a pipe once its bar shows, so the bar is
# the one of a run that has read nothing yet (bounded, 30 s).
( for _ in $(seq 600); do grep -qa '0/1 files' terminal.txt 2>/dev/null && break; sleep 0.05; done
  for i in $(seq 2000); do printf 'line [RED]\r\n'; done ) > slow.src &
script -qec "$bin_dir/vorn compile -o out.ans slow.src" /dev/null < /dev/null > terminal.txt
status=$?
wait
expect_status 0
grep -qa $'\rvorn compile \[\.*\] 0/1 files  0 KiB  0 KiB/s' terminal.txt || fail "no progress bar"
[ "$(tail -c 4 terminal.txt | od -An -c | tr -d ' ')" = '\r033[K' ] ||
  fail "the bar is not cleared at the end"
# The same long run prints nothing when standard error is not a terminal.
( sleep 0.8; printf 'x\r\n' ) > slow.src &
run compile -f -o out.ans slow.src
wait
expect_status 0; expect_err ''

begin interrupt_clears_the_progress_bar
# Ctrl-C echoed as ^C after the bar's last column wrapped below the line that was
# cleared, and stayed there.
if /usr/bin/python3 -c 'import pyte' 2>/dev/null; then
  timeout 60 /usr/bin/python3 "$here/interrupt_on_terminal.py" "$bin_dir/vorn" "$work" > "$work.err"
  status=$?
  expect_status 0; expect_err ''
else
  echo "interrupt_clears_the_progress_bar: skipped (needs python3-pyte)"
fi

# --- usage ----------------------------------------------------------------------------

usage_compile='usage: vorn compile [-a] [-f | -u] [-o OUT | -d DIR] [-r] [-I DIR]... [--ext EXT]\n                    [--utf8] [--lf newline] [-q | -v] [-j N] FILE...\nsee vorn compile --help\n'
begin usage_errors
put a.src 'A\r\n'
put b.src 'B\r\n'
while IFS='|' read -r words message; do
  # shellcheck disable=SC2086
  run compile $words
  expect_status 2
  expect_err "vorn compile: $message\n$usage_compile"
done <<'CASES'
--frobnicate a.src|unknown option '--frobnicate'
-x a.src|unknown option '-x'
-o out.ans a.src b.src|-o takes one input, not 2
-o out.ans -d out a.src|-o and -d cannot be used together
-q -v a.src|-q and -v exclude each other
-j 0 a.src|-j needs a number of jobs of at least 1, not '0'
-j many a.src|-j needs a number of jobs of at least 1, not 'many'
--ext= a.src|--ext needs an extension such as ans, not ''
--ext ans,,asc a.src|--ext needs an extension such as ans, not 'ans,,asc'
--ext ans --ext asc a.src|compile writes one extension; --ext given as ans and asc
--ext ans,asc a.src|compile writes one extension; --ext given as ans and asc
-f -u a.src|-f and -u exclude each other
|no input file
- -|'-' given more than once
-d|-d needs a value
--force=yes a.src|--force takes no value
CASES
expect_absent a.ans b.ans out.ans
run decompile -a a.src
expect_status 2
expect_err "vorn decompile: unknown option '-a'\nusage: vorn decompile [-f | -u] [-o OUT | -d DIR] [-r] [--ext EXT]... [--utf8]\n                      [-q | -v] [-j N] FILE...\nsee vorn decompile --help\n"
run check --max-warnings x a.src
expect_status 2
expect_err "vorn check: --max-warnings needs a number, not 'x'\nusage: vorn check [-I DIR]... [-r] [--ext EXT]... [--utf8] [--lf newline]\n                  [-q | -v] [--max-warnings N] [-j N] FILE...\nsee vorn check --help\n"

begin help_of_each_command
for command in compile decompile check; do
  run "$command" --help
  expect_status 0; expect_err ''
  head -1 "$work.out" | grep -q "^usage: vorn $command " || fail "$command --help: no usage line"
  grep -q '^Example: vorn ' "$work.out" || fail "$command --help: no example"
  run "$command" -h
  expect_status 0
done

# --- check ----------------------------------------------------------------------------

begin check_reports_and_writes_nothing
put good.src 'Fine [USERNAME]\r\n'
put lib/part.src 'part\r\n'
put uses.src '[INCLUDE part.src]\r\n'
run check good.src
expect_status 0; expect_err ''; expect_no_out
run check -I lib uses.src good.src
expect_status 0; expect_err ''
run check uses.src good.src missing.src
expect_status 1
expect_err "uses.src:1: warning: cannot open include file 'part.src': No such file or directory\nvorn: missing.src: No such file or directory\n"
expect_absent good.ans uses.ans
put typo.src 'Hello [USRNAME]\r\n'
run check typo.src good.src
expect_status 1
grep -q '^typo.src:1: warning: .*\[USERNAME\]' "$work.err" || fail "no warning for [USRNAME]"
run check -q typo.src
expect_status 1; expect_err ''
# Every warning of the run; --max-warnings N shows N of them over all the files, then
# their count. vorn compile keeps a limit of 50 and says where to see the rest.
{ for i in $(seq 30); do printf 'Line %s [USRNAME]\r\n' "$i"; done; } > many1.src
cp many1.src many2.src
run check -j 4 many1.src many2.src
expect_status 1
[ "$(grep -c ': warning: ' "$work.err")" = 60 ] || fail "check: not all 60 warnings shown"
grep -q 'not shown' "$work.err" && fail "check: warnings not shown"
while IFS='|' read -r words shown last; do
  # shellcheck disable=SC2086
  run $words -j 4 many1.src many2.src
  [ "$(grep -c ': warning: ' "$work.err")" = "$shown" ] || fail "$words: not $shown warnings shown"
  tail -1 "$work.err" | grep -qxF "$last" || fail "$words: no count of the rest: $(tail -1 "$work.err")"
done <<'CASES'
check --max-warnings 50|50|vorn: 10 more warnings not shown (--max-warnings)
check --max-warnings=0|0|vorn: 60 more warnings not shown (--max-warnings)
compile -f|50|vorn: 10 more warnings not shown; vorn check shows them all
CASES
grep -q '^many2.src:20: warning: ' "$work.err" || fail "the 50th warning is not many2.src's line 20"
grep -q '^many2.src:21: warning: ' "$work.err" && fail "a 51st warning is shown"

begin edits_that_would_be_lost
# A line typed after a display file's SAUCE record is copied raw after it, and the
# record no longer ends the file; a UTF-8 source read as CP437 draws each character as
# several. Both are warned about, with the file and line, by check and compile.
record() { printf 'SAUCE00'; head -c 121 /dev/zero; }
{ printf 'Menu [RED]\r\nline two\r\n\x1a'; record; printf '\r\nadded later\r\n'; } > after.src
{ printf 'Menu [RED]\r\n\x1a'; record; } > sauce.src
{ printf 'Menu\r\n\x1a\x1a'; head -c 40 /dev/zero; } > padded.src
{ printf 'Menu\r\n\x1aoops\r\n'; } > typed.src
put art.ans 'Top\r\n\xdf\xdf\xdc\xdb\xb0 art\r\n'
run decompile --utf8 art.ans
after_warning="after.src:4: warning: text after the SAUCE record is copied as it is, not compiled, and the record no longer ends the file, so no program finds it; move the text before the Ctrl-Z\n"
typed_warning="typed.src:2: warning: text after the Ctrl-Z that ends the source is copied as it is, not compiled, and is no SAUCE record at the end of the file; move it before the Ctrl-Z\n"
utf8_warning="art.src:2: warning: the source is UTF-8 (U+2580 '\u2580' is here), but is read as CP437, so each of its characters becomes several; did you mean --utf8?\n"
run check after.src sauce.src padded.src typed.src art.src
expect_status 1
expect_err "$after_warning$typed_warning$utf8_warning"
run check --utf8 art.src
expect_status 0; expect_err ''
run compile -a -d out after.src sauce.src padded.src typed.src art.src
expect_status 0
expect_err "$after_warning$typed_warning$utf8_warning"
classic vorncom after.src classic.ans /a
expect_same out/after.ans classic.ans

begin lf_newline_for_art_of_other_hosts
# Art made for a host that adds a CR to each LF: --lf newline makes each bare LF a line
# end, written as CR LF, and the host then shows it as vorn view --lf newline shows the
# original. Without it nothing changes.
put art.ans 'Top \033[1;31mred\n\033[0mnext [USRNAME]\nthird\r\nlast'
run decompile art.ans
run compile -a --lf newline -o new.ans art.src
expect_status 0
expect_err "art.src:2: warning: [USRNAME] is not a keyword and is copied as written; did you mean [USERNAME]?\n"
expect_file new.ans 'Top \033[1;31mred\r\n\033[0mnext [USRNAME]\r\nthird\r\nlast'
run compile -a -o same.ans art.src
expect_same same.ans art.ans
run compile -a --lf down -o down.ans art.src
expect_same down.ans art.ans
run check --lf newline art.src
expect_status 1
run compile --lf up art.src
expect_status 2
grep -qx "vorn compile: --lf takes newline or down, not 'up'" <(head -1 "$work.err") || fail "--lf up: $(head -1 "$work.err")"
# Every file of the corpus whose lines end in a bare LF and never in CR.
lf_only=0
for f in "$corpus"/*; do
  [ -f "$f" ] || continue
  grep -q $'\r' "$f" && continue
  grep -q $'\n' "$f" || continue
  lf_only=$((lf_only + 1))
  b=$(basename "$f")
  "$bin_dir/vorn" decompile -q -o "$b.src" "$f"
  "$bin_dir/vorn" compile -q -a --lf newline -o "$b.new" "$b.src"
  "$bin_dir/vorn" view --cells "$b.new" > "$b.new.cells" 2>&1
  "$bin_dir/vorn" view --cells --lf newline "$f" > "$b.cells" 2>&1
  cmp -s "$b.new.cells" "$b.cells" || fail "$b: not shown as vorn view --lf newline shows it"
done
[ -d "$corpus" ] && [ $lf_only = 0 ] && fail "no LF-only file in the corpus"

# --- completions ----------------------------------------------------------------------

begin shell_completions
put menu.src 'x'
put art.ANS 'x'
put notes.txt 'x'
put MAIN.ASC 'x'
put news.msg 'x'
mkdir sub
# complete WORD...: what the bash completion offers for the last word.
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _vorn
           printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ \
    "$top/completions/bash/vorn" "$@"
}
while IFS='|' read -r words expected; do
  # shellcheck disable=SC2086
  actual=$(complete_words $words '')
  [ "$actual" = "$expected" ] || fail "bash completion of '$words': '$actual', expected '$expected'"
done <<'CASES'
vorn|--help --version check compile decompile view 
vorn compile|menu.src sub 
vorn decompile|art.ANS sub 
vorn decompile --ext asc|MAIN.ASC sub 
vorn decompile --ext=.asc,MSG -r|MAIN.ASC news.msg sub 
vorn decompile --ext asc --ext ans|MAIN.ASC art.ANS sub 
vorn check --ext txt|notes.txt sub 
vorn compile --ext asc|menu.src sub 
vorn compile -d|sub 
vorn view --wrap|deferred immediate 
vorn compile --lf|down newline 
CASES
[ "$(complete_words vorn compile --in)" = "--include-dir " ] || fail "bash: --in is not --include-dir"
[ "$(complete_words vorn check -)" = "$(printf '%s\n' -I --include-dir -r --recursive --ext --utf8 --lf -q --quiet -v --verbose --max-warnings -j --jobs -h --help | sort | tr '\n' ' ')" ] ||
  fail "bash: the options of check"
if command -v zsh >/dev/null; then
  zsh -n "$top/completions/zsh/_vorn" || fail "the zsh completion does not parse"
fi

finish
if [ $failures -gt 0 ]; then
  echo "cli: $failures case(s) failed"
  exit 1
fi
echo "cli: all cases passed"
