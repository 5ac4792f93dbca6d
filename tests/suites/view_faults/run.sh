#!/usr/bin/env bash
# vorn view where a plain case cannot reach: inputs, caller files and includes that
# cannot be read (as an unprivileged user: root reads every file; an include that
# opens but fails to read), an output that
# cannot be written, a pipe named as the input, and the colours on a terminal and when
# they are asked away.
#
#   run.sh BIN_DIR
set -u
. "$(dirname "$0")/../lib.sh"
suite_start BIN_DIR "$@"
. "$top/tools/lib.sh"
need_packages util-linux bsdutils || exit 1

root=$(mktemp -d "${TMPDIR:-/tmp}/vorn-view-faults.XXXXXX")
trap 'rm -rf "$root"' EXIT
chmod 755 "$root"
# The program as the unprivileged user can start it.
cp "$bin_dir/vorn" "$root/vorn"
vorn=$root/vorn
as_user=()
[ "$(id -u)" = 0 ] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)

failures=0
# check NAME EXPECTED_STATUS EXPECTED_STDERR EXPECTED_STDOUT: compares the last run.
check() {
  local problem=""
  [ "$status" = "$2" ] || problem="exit status $status, expected $2"
  [ "$(cat "$root/err")" = "$3" ] || problem="$problem; standard error: $(cat -v "$root/err")"
  [ "$(cat "$root/out")" = "$4" ] || problem="$problem; standard output: $(cat -v "$root/out")"
  if [ -n "$problem" ]; then
    echo "$1: FAILED: $problem"
    failures=$((failures + 1))
  else
    echo "$1: ok"
  fi
}
run() {  # WORD...: vorn as the unprivileged user, in $root
  (cd "$root" && "${as_user[@]}" "$vorn" "$@" >"$root/out" 2>"$root/err" </dev/null)
  status=$?
}

printf 'hello \006A\r\n' > "$root/art.ans"
printf 'secret\r\n' > "$root/closed.ans"
printf 'USERNAME=Ann\n' > "$root/closed.txt"
printf 'x [INCLUDE closed.src] y\r\n' > "$root/main.src"
printf 'inside\r\n' > "$root/closed.src"
chmod 000 "$root/closed.ans" "$root/closed.txt" "$root/closed.src"
chmod 644 "$root/art.ans" "$root/main.src"

run view closed.ans
check "unreadable input" 1 "vorn: closed.ans: Permission denied" ""
run view --caller closed.txt art.ans
check "unreadable caller file" 1 \
  "vorn: closed.txt: no such caller profile (typical, wide, new, labels) and no caller file: Permission denied" ""
run view main.src
check "unreadable include" 1 \
  "vorn: main.src:1: warning: cannot open include file 'closed.src': Permission denied" "x  y"

# An include that opens but cannot be read: /proc/self/mem fails at its first byte.
printf 'a [INCLUDE /proc/self/mem] b\r\n' > "$root/mem.src"
run view mem.src
check "include that cannot be read" 1 \
  "vorn: mem.src: an include could not be read: Input/output error" ""

(cd "$root" && "$vorn" view art.ans >/dev/full 2>"$root/err")
status=$?
: > "$root/out"
check "full output device" 1 "vorn: cannot write the output" ""

# A full file system keeps the page and the image that were there: each is written
# beside its place and renamed over it only when whole. A device is written as it is.
if [ "$(id -u)" = 0 ] && mkdir "$root/full" && mount -t tmpfs -o size=64k tmpfs "$root/full" 2>/dev/null; then
  for option in html png; do
    printf 'old page' > "$root/full/old.$option"
    cat /dev/zero > "$root/full/filler" 2>/dev/null
    (cd "$root" && "$vorn" view --$option full/old.$option art.ans >"$root/out" 2>"$root/err" </dev/null)
    status=$?
    [ "$(cat "$root/full/old.$option")" = "old page" ] || echo "the old file changed" >>"$root/out"
    [ -z "$(ls -A "$root/full" | grep -v -e "^old\.$option\$" -e "^filler\$")" ] || echo "left: $(ls -A "$root/full")" >>"$root/out"
    rm -f "$root/full/old.$option" "$root/full/filler"
    case $option in
      html) why="No space left on device" ;;
      png) why="cannot write: No space left on device" ;;
    esac
    check "full file system keeps the old --$option file" 1 "vorn: full/old.$option: $why" ""
  done
  umount "$root/full"
else
  echo "full file system keeps the old files: skipped (needs root and tmpfs mounts)"
fi
# A device that takes no bytes (as root a node of the suite's own, so that a program
# that removes a device it failed to write removes only that).
if suite_full_device "$root/full-device"; then
  name=$full_device
  [ "$name" = "$root/full-device" ] && name=full-device
  (cd "$root" && "$vorn" view --html "$name" art.ans >"$root/out" 2>"$root/err" </dev/null)
  status=$?
  [ -c "$full_device" ] || echo "the device is gone" >>"$root/out"
  check "full device as the page" 1 "vorn: $name: No space left on device" ""
else
  echo "full device as the page: skipped (as root it needs a folder that takes device nodes)"
fi

# A pipe named as the input can be read only once: it is held, not opened again.
(cd "$root" && timeout 20 "$vorn" view <(printf 'from a pipe \006A\r\n') >"$root/out" 2>"$root/err")
status=$?
check "a pipe as the input" 0 "" "from a pipe Dale Harmon"

# On a terminal the screen is drawn in its colours, unless they are asked away; a
# terminal that takes no cursor moves gets the text.
printf '\033[1;31mred\033[0m plain\r\n' > "$root/red.ans"
for env in "" "NO_COLOR=1" "TERM=dumb"; do
  (cd "$root" && env $env script -qec "$vorn view red.ans" /dev/null) > "$root/tty" 2>&1
  if [ -z "$env" ]; then
    grep -q $'\033\\[0;91;40mred' "$root/tty"
  elif [ "$env" = "NO_COLOR=1" ]; then
    ! grep -q $'\033\\[[0-9;]*[34][0-9]m' "$root/tty" && grep -q 'red' "$root/tty"
  else
    ! grep -q $'\033' "$root/tty" && grep -q 'red plain' "$root/tty"
  fi
  status=$?
  : > "$root/err"
  : > "$root/out"
  check "terminal ${env:-with colours}" 0 "" ""
done

[ $failures = 0 ] || { echo "$failures cases failed"; exit 1; }
echo "all cases passed"
