#!/usr/bin/env bash
# Cross-builds the native Windows programs with MinGW-w64, runs the unit and
# end-to-end tests under wine, packs the Windows archive with cpack and unpacks it, and
# runs the programs from it: their console on a terminal, Ctrl-C at each question
# against the Linux programs, and the same bytes as the Linux ones on the example,
# end-to-end and corpus inputs (for vorn view, its text and its pages).
#
#   tools/windows.sh        (everything goes to build-win/, the wine prefix included)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. tools/lib.sh

need_build_packages
# fonts-pc: the VGA font the archive ships; unzip: to unpack it as a user does.
need_packages googletest g++-mingw-w64-x86-64-posix wine64 wine bsdutils fonts-pc unzip

emulator=$(command -v wine64 || command -v wine) || {
  echo "neither wine64 nor wine is on the PATH" >&2
  exit 1
}
build=$top/build-win
mkdir -p "$build"
export WINEPREFIX=$build/wineprefix
# The programs are 64-bit, and Debian's wine64 comes without the 32-bit half: a new
# prefix made without this asks for wine32 and may not start.
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko: their installers would ask on a display the build does not have.
export WINEDLLOVERRIDES="mscoree,mshtml="

# A persistent wine server, started apart from ctest's pipes: a server started by the
# first test would inherit them, and ctest would wait for it.
work=$(mktemp -d "${TMPDIR:-/tmp}/vorn-win.XXXXXX")
# Every temporary file from here on goes in $work, which goes at the end: wine's server
# folder (wine-XXXXXX, with its socket) among them, which wine leaves behind.
export TMPDIR=$work
mkdir -p "$WINEPREFIX"
wineserver -p >/dev/null 2>&1 </dev/null || true  # one may already run
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
"$emulator" cmd /c exit 0 >/dev/null 2>&1 </dev/null

echo "== build for Windows"
cmake --no-warn-unused-cli -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORN_WERROR=ON >/dev/null
cmake --build "$build" -j "$(jobs)"

echo "== unit and end-to-end tests under wine"
ctest --test-dir "$build" --output-on-failure -j "$(jobs)"

echo "== the Windows archive"
# cpack makes vorn-VERSION-win64.zip; the rest of this script runs the programs from it.
rm -f "$build"/vorn-*-win64.zip
(cd "$build" && cpack -G ZIP >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"
  exit 1
}
zips=("$build"/vorn-*-win64.zip)
[ ${#zips[@]} = 1 ] && [ -f "${zips[0]}" ] || {
  echo "archive: expected one vorn-VERSION-win64.zip in $build"
  exit 1
}
zip_name=$(basename "${zips[0]}" .zip)
mkdir "$work/zip"
(cd "$work/zip" && unzip -q "${zips[0]}")
programs=$work/zip/$zip_name
[ -d "$programs" ] || { echo "archive: no folder $zip_name in it"; exit 1; }
# Every program the build made, and the documents and the font with its terms.
expected=$( (cd "$build" && ls vorn.exe vorncom.exe vorndec.exe 2>/dev/null
  printf '%s\n' LICENSE.txt README.md THIRD-PARTY.md Px_IBM_VGA8.ttf \
    Px_IBM_VGA8-LICENSE.txt) | LC_ALL=C sort)
held=$(cd "$programs" && find . -type f -printf '%P\n' | LC_ALL=C sort)
[ "$held" = "$expected" ] || {
  echo "archive: holds"; diff <(echo "$expected") <(echo "$held")
  exit 1
}
cmp -s "$programs/LICENSE.txt" LICENSE && cmp -s "$programs/README.md" README.md &&
  cmp -s "$programs/THIRD-PARTY.md" THIRD-PARTY.md || {
  echo "archive: a document differs from the repository's"
  exit 1
}
grep -q 'CC-BY-SA-4.0' "$programs/Px_IBM_VGA8-LICENSE.txt" || {
  echo "archive: Px_IBM_VGA8-LICENSE.txt does not give the font's licence"
  exit 1
}
for exe in "$programs"/*.exe; do
  name=$(basename "$exe" .exe)
  if x86_64-w64-mingw32-objdump -h "$exe" | grep -q '\.debug_'; then
    echo "archive: $name.exe is not stripped"
    exit 1
  fi
  # Only the system's DLLs: zlib and the runtimes are linked in.
  imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' |
    grep -viE '^(kernel32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+|user32|advapi32|shell32|ws2_32)\.dll$' || true)
  [ -z "$imports" ] || {
    echo "archive: $name.exe needs DLLs the archive does not hold: $imports"
    exit 1
  }
  said=$("$emulator" "$exe" --version </dev/null | tr -d '\r')
  [ "vorn-${said#"$name "}-win64" = "$zip_name" ] || {
    echo "archive: $name.exe --version says \"$said\"; the archive is $zip_name"
    exit 1
  }
done
echo "$zip_name.zip: $(echo "$held" | tr '\n' ' ')"

echo "== vorn.exe finds the font beside itself"
# The page embeds the font next to vorn.exe before any other: with another font of
# fonts-pc put there under the VGA font's name, the page credits that one.
beside=$work/font-beside
cp -r "$programs" "$beside"
cp /usr/share/fonts/pc/Px_IBM_EGA8.ttf "$beside/Px_IBM_VGA8.ttf"
printf 'hi\r\n' >"$beside/hi.ans"
(cd "$beside" && "$emulator" ./vorn.exe view --html page.html hi.ans </dev/null \
  2>"$beside/stderr") || { echo "vorn.exe view --html failed"; cat "$beside/stderr"; exit 1; }
if ! grep -q 'Font: <a href="http://int10h.org">Px IBM EGA8</a>' "$beside/page.html" ||
    grep -q 'warning:' "$beside/stderr"; then
  echo "vorn.exe: the page does not embed the font beside the program"
  cat "$beside/stderr"
  exit 1
fi

echo "== vorn.exe compile: two outputs that differ only in letter case are one file"
cases=$work/letter-case
mkdir -p "$cases/x" "$cases/y"
printf 'X\r\n' >"$cases/x/MENU.src"
printf 'Y\r\n' >"$cases/y/menu.src"
said=$(cd "$cases" && "$emulator" "$programs/vorn.exe" compile -f -d out x/MENU.src y/menu.src \
  </dev/null 2>&1 | tr -d '\r') && status=0 || status=$?
if [ "$status" != 1 ] || [ -e "$cases/out/MENU.ans" ] || [ -e "$cases/out/menu.ans" ] ||
    [ "$said" != "vorn: x/MENU.src: out/MENU.ans would also be written for y/menu.src; neither is written
vorn: y/menu.src: out/menu.ans would also be written for x/MENU.src; neither is written" ]; then
  echo "vorn.exe compile wrote one output for two inputs (status $status):"
  echo "$said"
  exit 1
fi

echo "== the Windows console under a terminal"
# wine shows a real console on a terminal and renders its attributes as SGR sequences:
# light blue (9) as 94, white (15) as 97. Keys are read without echo: q is ignored,
# y is echoed and accepted.
mkdir -p "$work/console"
printf 'a\r\nb\r\n' >"$work/console/in.ans"
printf 'old' >"$work/console/out.src"
(cd "$work/console" && printf 'qy' |
  script -qec "$emulator $programs/vorndec.exe in.ans out.src" /dev/null) |
  tr -d '\r' | sed 's/\x1b\[?25[lh]//g; s/\x1b\[K//g; s/\x1b\[1C/ /g' \
  >"$work/console.txt"
esc=$'\x1b'
for expected in "${esc}[97mVORNDEC: Vornhost Embedded Code Decompiler" \
  "${esc}[94mDecompiling in.ans -> out.src." \
  " Output file exists, overwrite it (y/n)? y" "Done!"; do
  grep -qF -- "$expected" "$work/console.txt" || {
    echo "console: no text: $expected" | cat -v
    cat -v "$work/console.txt"
    exit 1
  }
done
cmp -s "$work/console/out.src" <(printf 'a\r\nb\r\n') || {
  echo "console: out.src is not the decompiled input"
  exit 1
}

native=$build/native
cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$native" -j "$(jobs)" --target vorndec vorncom vorn >/dev/null

echo "== Ctrl-C at a question, as on Linux"
# Each program on a terminal (script) is sent Ctrl-C once its question shows. The
# console text must be the Linux program's (escape sequences aside: wine draws the
# console with its own), the files as they were, and the status that of a run Ctrl-C
# ended: 130 from the Linux shell, STATUS_CONTROL_C_EXIT (0xC000013A, whose low byte 58
# wine gives the shell) on Windows.

# console_text FILE: the text of a terminal log without escape sequences and CRs; a
# cursor move to the right is the blanks it steps over.
console_text() {
  perl -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[0-9;?]*[A-Za-z]//g; s/\r//g' "$1"
}

# interrupt_at SIDE QUESTION NAMES OVERWRITE COMMAND...: runs COMMAND on a terminal in a
# fresh copy of $work/interrupt, types NAMES at the name prompts, y at the overwrite
# question when OVERWRITE is y, and sends Ctrl-C once QUESTION shows. The shell around it keeps running after Ctrl-C (a trap, which
# the program does not inherit) to show the status and whether the terminal mode is
# as before.
interrupt_at() {
  local side=$1 question=$2 typed=$3 overwrite=$4
  shift 4
  rm -rf "${work:?}/$side"
  cp -a "$work/interrupt" "$work/$side"
  rm -f "$work/keys"
  mkfifo "$work/keys"
  # A job in the background starts with Ctrl-C's signals ignored when this script runs
  # without job control, and so would the shell and the program on the terminal (the
  # shell's trap could not take it back): they get them as a terminal's user has them.
  (cd "$work/$side" &&
    exec env --default-signal=INT,QUIT script -qec "bash -c 'mode=\$(stty -g); trap : INT; \"\$@\"; status=\$?
      [ \"\$(stty -g)\" = \"\$mode\" ] || echo terminal mode not restored
      echo status=\$status' - $*" /dev/null \
      <"$work/keys" >"$work/$side.tty" 2>&1) &
  local run=$! keys tries=0
  exec {keys}>"$work/keys"
  # Each name is typed once its prompt shows, as a user does. A terminal that is gone
  # already must not end this script with SIGPIPE.
  local name prompts=0
  for name in $typed; do
    prompts=$((prompts + 1))
    until [ "$(console_text "$work/$side.tty" | grep -o 'Enter the name of' | wc -l)" \
      -ge $prompts ]; do
      tries=$((tries + 1))
      [ $tries -le 400 ] || break
      sleep 0.05
    done
    sleep 0.2
    (trap '' PIPE; printf '%s\r' "$name" >&"$keys") 2>/dev/null || true
  done
  if [ "$overwrite" = y ]; then
    until console_text "$work/$side.tty" | grep -qF -- "overwrite it (y/n)? "; do
      tries=$((tries + 1))
      [ $tries -le 400 ] || break
      sleep 0.05
    done
    sleep 0.3
    (trap '' PIPE; printf 'y' >&"$keys") 2>/dev/null || true
  fi
  until console_text "$work/$side.tty" | grep -qF -- "$question"; do
    tries=$((tries + 1))
    [ $tries -le 400 ] || break
    sleep 0.05
  done
  sleep 0.3
  (trap '' PIPE; printf '\003' >&"$keys") 2>/dev/null || true
  tries=0
  until grep -q 'status=' "$work/$side.tty"; do
    tries=$((tries + 1))
    [ $tries -le 400 ] || break
    sleep 0.05
  done
  exec {keys}>&-
  # A program that Ctrl-C did not end would keep the terminal, and this script, waiting
  # for ever: the terminal is ended (script, which the run is, ends what runs on it),
  # and the missing status fails the comparison.
  grep -q 'status=' "$work/$side.tty" || kill "$run" 2>/dev/null
  wait "$run" || true
  console_text "$work/$side.tty" >"$work/$side.text"
}

mkdir -p "$work/interrupt"
printf 'Hello [RED]world\r\n' >"$work/interrupt/in.src"
printf 'old\r\n' >"$work/interrupt/out.ans"
# COMMAND LINE|NAMES TYPED AT ITS PROMPTS|y TO THE OVERWRITE QUESTION|QUESTION
for run in "vorndec in.src out.ans|||Output file exists, overwrite it (y/n)? " \
  "vorncom in.src out.ans|||Output file exists, overwrite it (y/n)? " \
  "vorncom|in.src new.ans||Do you want ANSI codes in your output file (Y/N)? " \
  "vorncom|in.src out.ans|y|Do you want ANSI codes in your output file (Y/N)? "; do
  IFS='|' read -r command typed overwrite question <<<"$run"
  read -r program words <<<"$command"
  interrupt_at linux "$question" "$typed" "$overwrite" "$native/$program" $words
  interrupt_at windows "$question" "$typed" "$overwrite" "$emulator" "$programs/$program.exe" \
    $words
  linux_text=$(sed 's/status=[0-9]*$//' "$work/linux.text")
  windows_text=$(sed 's/status=[0-9]*$//' "$work/windows.text")
  problems=()
  grep -qF -- "$question" <<<"$linux_text" || problems+=("the question never showed")
  [ "$linux_text" = "$windows_text" ] || problems+=("the console text differs")
  grep -q 'status=130$' "$work/linux.text" || problems+=("Linux status is not 130")
  grep -q 'status=58$' "$work/windows.text" ||
    problems+=("Windows status is not STATUS_CONTROL_C_EXIT")
  diff -r "$work/linux" "$work/windows" >/dev/null ||
    problems+=("the files differ from the Linux run's")
  # Ctrl-C leaves the folder as it was: the input and an existing output unchanged, no
  # new output and no temporary file.
  for side in linux windows; do
    diff -r "$work/interrupt" "$work/$side" >/dev/null ||
      problems+=("the $side run left other files: $(diff -r "$work/interrupt" "$work/$side" |
        head -3 | tr '\n' ' ')")
  done
  if [ ${#problems[@]} -ne 0 ]; then
    echo "$command, Ctrl-C at \"$question\": ${problems[*]}"
    for side in linux windows; do
      echo "  $side:"
      cat -v "$work/$side.text" | sed 's/^/    /'
    done
    exit 1
  fi
  echo "$command${typed:+ (typed: $typed${overwrite:+, $overwrite})}: Ctrl-C at \"$question\" ends both alike"
done

echo "== same output as the Linux programs"

compared=0
differ=0
restarted=0
# Every run that differs is kept here, both sides, for a look afterwards.
differences=$build/differences
rm -rf "$differences"

# The console as the Windows programs write it: each LF that follows no CR is CR LF.
windows_line_ends() { perl -pe 's/(?<!\r)\n/\r\n/g'; }

# run_side SIDE COMMAND...: runs one build's program in a fresh copy of $dir, keeping
# its console, its error output and its exit status.
run_side() {
  local side=$1
  shift
  rm -rf "${work:?}/$side"
  cp -a "$dir/." "$work/$side"
  local status=0
  (cd "$work/$side" && "$@" </dev/null >"$work/$side.console" 2>"$work/$side.errors") ||
    status=$?
  echo "$status" >"$work/$side.status"
}

# Shows both sides of a run that differs, so a failure says what each one did.
show_sides() {
  local side
  for side in linux windows; do
    echo "  $side: exit status $(cat "$work/$side.status"), output" \
      "$(stat -c '%s bytes' "$work/$side/$output" 2>/dev/null || echo 'missing')"
    sed -n '1,12{s/^/    console: /;p}' "$work/$side.console" | cat -v
    sed -n '1,6{s/^/    errors: /;p}' "$work/$side.errors" | cat -v
  done
  cmp "$work/linux/$output" "$work/windows/$output" 2>&1 | sed 's/^/  /' || true
}

# same_sides: whether both sides wrote the same output file (or none) and the same
# console, and if not, what differs.
same_sides() {
  if [ -e "$work/linux/$output" ] || [ -e "$work/windows/$output" ]; then
    cmp -s "$work/linux/$output" "$work/windows/$output" || {
      echo "the output files differ"
      return 1
    }
  fi
  windows_line_ends <"$work/linux.console" | cmp -s - "$work/windows.console" || {
    echo "the console output differs"
    return 1
  }
}

# wine_started_nothing: wine could not set up the process, so the program never ran: its
# loader found the fixed address of the shared user data taken ("failed to map the
# shared user data", STATUS_CONFLICTING_ADDRESSES, about one start in several thousand,
# as address space layout randomisation falls). The run then left no trace at all, where
# the Linux one wrote to its console: not one console byte (both programs write their
# banner first), its folder exactly as it was copied, and that message from wine's
# memory manager, whose errors the Windows runs show for this. Any other difference is
# the programs'.
wine_started_nothing() {
  [ ! -s "$work/windows.console" ] && [ -s "$work/linux.console" ] &&
    grep -q 'failed to map the shared user data' "$work/windows.errors" &&
    diff -r -q "$dir" "$work/windows" >/dev/null 2>&1
}

# run_both SET DIR PROGRAM INPUT OUTPUT [SWITCH...]: runs the program of each build on
# a copy of DIR and compares the output file and the console. A Windows run that wine
# never started is made again (twice at most), and said so; every difference fails,
# shown with both sides and kept under $differences.
run_both() {
  local set=$1 dir=$2 program=$3 input=$4 output=$5
  shift 5
  local what="$set: $program $input $output $*" how attempt
  run_side linux "$native/$program" "$input" "$output" "$@"
  for attempt in 1 2 3; do
    run_side windows env WINEDEBUG=-all,err+virtual "$emulator" "$programs/$program.exe" \
      "$input" "$output" "$@"
    wine_started_nothing && [ $attempt -lt 3 ] || break
    echo "$what: wine started nothing (exit status $(cat "$work/windows.status")), run again"
    sed -n '1,6{s/^/    errors: /;p}' "$work/windows.errors" | cat -v
    restarted=$((restarted + 1))
  done
  compared=$((compared + 1))
  how=$(same_sides) && return
  echo "$what: $how"
  show_sides
  differ=$((differ + 1))
  local kept="$differences/$differ"
  mkdir -p "$kept"
  cp -a "$work/linux" "$work/windows" "$work"/linux.* "$work"/windows.* "$kept/"
  echo "$what" >"$kept/what"
}

# run_view SET DIR FILE: vorn view's text (on standard output), page and image (each to
# a file and to standard output) of FILE from each build: the same bytes exactly, LF
# line ends and all, and the same exit status. Made again only when wine started
# nothing. Both builds compress the image with the same zlib, statically linked on
# Windows.
run_view() {
  local set=$1 dir=$2 file=$3 form attempt
  for form in text html-file html-out png-file png-out; do
    local words=(view --text "$file") output=none
    case $form in
      html-file) words=(view --html page.html "$file"); output=page.html ;;
      html-out) words=(view --html - "$file") ;;
      png-file) words=(view --png image.png --pause frames "$file"); output=image.png ;;
      png-out) words=(view --png - --cell-width 9 "$file") ;;
    esac
    run_side linux "$native/vorn" "${words[@]}"
    for attempt in 1 2 3; do
      run_side windows env WINEDEBUG=-all,err+virtual "$emulator" "$programs/vorn.exe" \
        "${words[@]}"
      wine_started_nothing && [ $attempt -lt 3 ] || break
      echo "$set: vorn view $form $file: wine started nothing, run again"
      restarted=$((restarted + 1))
    done
    compared=$((compared + 1))
    if cmp -s "$work/linux.console" "$work/windows.console" &&
        cmp -s "$work/linux.status" "$work/windows.status" &&
        { [ "$output" = none ] || cmp -s "$work/linux/$output" "$work/windows/$output"; }; then
      continue
    fi
    echo "$set: vorn ${words[*]}: the bytes or the exit status differ"
    show_sides
    differ=$((differ + 1))
    local kept="$differences/$differ"
    mkdir -p "$kept"
    cp -a "$work/linux" "$work/windows" "$work"/linux.* "$work"/windows.* "$kept/"
    echo "$set: vorn ${words[*]}" >"$kept/what"
  done
}

# Both programs, the compiler with and without escape sequences, on every file.
run_all() {
  local set=$1 dir=$2 file
  while IFS= read -r file; do
    run_both "$set" "$dir" vorndec "$file" out.dec
    run_both "$set" "$dir" vorncom "$file" out.com /o
    run_both "$set" "$dir" vorncom "$file" out.ans /a /o
  done < <(cd "$dir" && find . -maxdepth 1 -type f -printf '%f\n' | sort)
}

run_all examples "$top/examples"
for file in welcome.ans menu.src; do
  run_view examples "$top/examples" "$file"
done
for files in "$top"/tests/e2e/cases/*/files; do
  # A case that holds on POSIX systems only has no Windows side to compare.
  [ -f "$(dirname "$files")/posix_only" ] && continue
  run_all "e2e $(basename "$(dirname "$files")")" "$files"
done

# The real display files, decompiled, then their sources compiled again.
corpus=$top/../shared/corpus/ansi
if [ -d "$corpus" ]; then
  mkdir -p "$work/corpus" "$work/corpus-src"
  while IFS= read -r file; do
    cp "$corpus/$file" "$work/corpus/in.ans"
    run_both "corpus $file" "$work/corpus" vorndec in.ans out.src
    cp "$work/linux/out.src" "$work/corpus-src/in.src"
    run_both "corpus $file" "$work/corpus-src" vorncom in.src out.ans /a /o
    run_view "corpus $file" "$work/corpus" in.ans
  done < <(cd "$corpus" && find . -maxdepth 1 -type f ! -name 'README*' -printf '%f\n' | sort)
else
  echo "(no shared corpus at $corpus: compared without it)"
fi

echo "$compared runs compared, $differ differ; $restarted Windows runs made again" \
  "because wine started nothing"
[ "$differ" = 0 ] || {
  echo "both sides of each difference are in $differences"
  exit 1
}
echo "Windows build: all steps passed."
