# Sourced first by the suite scripts (tests/suites/NAME/run.sh):
#
#   . "$(dirname "$0")/../lib.sh"
#   suite_start "BIN_DIR" "$@"
#
# Sets here (the suite's folder), top (the repository) and corpus (the shared corpus's
# ANSI files, beside the repository); suite_start sets bin_dir.
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
corpus="$top/../shared/corpus/ansi"

# suite_start USAGE ARG...: ARG must be the one folder of the built programs; otherwise
# prints the usage line (USAGE: the words after the script's name) and exits 2.
suite_start() {
  local usage=$1
  shift
  if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: $0 $usage   (BIN_DIR: the folder of the built programs)" >&2
    exit 2
  fi
  bin_dir=$(cd "$1" && pwd)
}

# suite_missing MESSAGE [SKIP_MESSAGE]: something the suite needs is not there. The full
# test command (tools/test.sh sets VORN_ALL_SUITES) installs what the suites need, so
# there it is a failure (exit 1); elsewhere a skip (exit 77, after SKIP_MESSAGE).
suite_missing() {
  echo "$1"
  [ -n "${VORN_ALL_SUITES:-}" ] && exit 1
  [ $# -gt 1 ] && echo "$2"
  exit 77
}

# suite_python NAME: sets python to Debian's python3, or the first on the PATH; without
# one, suite NAME is skipped (exit 77).
suite_python() {
  python=""
  local candidate
  for candidate in /usr/bin/python3 python3; do
    if command -v "$candidate" >/dev/null 2>&1; then python=$candidate; return; fi
  done
  echo "$1: no python3, skipped"
  exit 77
}

# suite_tmux SCRATCH SOCKET: for the suites that drive panes of a tmux server of their
# own. Makes the scratch folder (vorn-SCRATCH.XXXXXX) and names the server's socket
# (vorn-SOCKET-PID-RANDOM); both go at the end. fail and screen act on the pane of the
# current $scenario; failures counts the failed checks.
suite_tmux() {
  unset TMUX
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorn-$1.XXXXXX")
  socket="vorn-$2-$$-$RANDOM"
  # The server's socket (and the tmux-UID folder it is in) goes with the scratch folder.
  export TMUX_TMPDIR=$scratch
  trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$scratch"' EXIT
  failures=0
  fail() {
    echo "FAIL [$scenario]: $*"
    failures=$((failures + 1))
  }
  screen() { tmux -L "$socket" capture-pane -p -t "$scenario"; }
}

# suite_unprivileged FOLDER PROGRAM...: root reads every file whatever its mode, so as
# root the unreadable-file cases run as "nobody": sets unprivileged to the command words
# that do that (none for anyone else), and user_bin_dir to where that user can start
# the PROGRAMs: bin_dir, or a copy in FOLDER/bin when the build folder is closed to it.
suite_unprivileged() {
  local folder=$1 program
  shift
  unprivileged=()
  user_bin_dir=$bin_dir
  [ "$(id -u)" = 0 ] || return 0
  unprivileged=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  for program in "$@"; do
    "${unprivileged[@]}" test -x "$bin_dir/$program" && continue
    user_bin_dir="$folder/bin"
    mkdir "$user_bin_dir"
    for program in "$@"; do cp "$bin_dir/$program" "$user_bin_dir/"; done
    chmod 755 "$user_bin_dir" "$user_bin_dir"/*
    return 0
  done
}

# suite_full_device PATH: sets full_device to a device that refuses every byte (No space
# left on device), for a case to give a program as its output. As root that is a node
# of the suite's own made at PATH: a faulty run that put a file in the place of a
# device it failed to write would otherwise take /dev/full from the whole machine.
# Anyone else gets /dev/full, which only root can replace. Fails (as root) where PATH's
# file system takes no devices.
suite_full_device() {
  full_device=/dev/full
  [ "$(id -u)" = 0 ] || return 0
  full_device=$1
  local said
  if mknod -m 666 "$1" c 1 7 2>/dev/null; then
    said=$( (printf x >"$1") 2>&1)
    [[ $said == *"No space left on device"* ]] && return 0
  fi
  rm -f "$1"
  return 1
}
