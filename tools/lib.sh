# Shared by the tools: installing what a step needs on a Debian machine.

# Every Debian package that the full test command (tools/test.sh) needs, for every step:
# the build, the suites, the sanitized run, the fuzz targets and the Windows build. It
# installs them all in one apt-get before anything else runs, so that no suite installs
# anything while others run beside it. A suite or tool names what it needs with
# need_packages, from this list (a test holds every such call to it).
#   cmake make g++ libgtest-dev: the build;        zlib1g-dev: vorn view --png
#   tmux: the terminal suites;                     util-linux bsdutils: setpriv, script
#   python3 python3-pyte libvterm-dev: the screen comparisons and their emulators
#   dpkg-dev groff-base man-db lintian: the package and its manual pages
#   chromium python3-pil fonts-pc: the HTML pages in a browser, the VGA font
#   python3-freetype: the glyph table of vorn view --png, rendered again
#   zsh: the completions;                          clang: the fuzz targets
#   googletest g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 wine unzip: Windows
# The runtime of clang's sanitizers and libFuzzer is named after the clang that is
# installed, so it is worked out apart (clang_runtime_package).
vorn_test_packages=(
  cmake make g++ libgtest-dev zlib1g-dev
  tmux util-linux bsdutils python3 python3-pyte libvterm-dev
  dpkg-dev groff-base man-db lintian
  chromium python3-pil fonts-pc python3-freetype
  zsh clang
  googletest g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 wine unzip
)

# What only the benchmarks (tools/bench*.sh) need besides: the timer and the peers they
# are measured against.
vorn_bench_packages=(hyperfine time colorized-logs aha ansifilter)

# Where the apt runs of the tools wait for each other: one at a time, also when scripts
# are started by hand beside each other.
vorn_apt_lock=${VORN_APT_LOCK:-/tmp/vorn-apt.lock}

# apt_locked COMMAND...: runs an apt command under the tools' lock, waiting up to ten
# minutes for a lock that another apt run (not ours) holds.
apt_locked() {
  flock -w 600 "$vorn_apt_lock" "$@" -o DPkg::Lock::Timeout=600
}

# need_packages PACKAGE...: installs the Debian packages that are missing (as root),
# or says exactly what to install and fails. Under the full test command
# (VORN_ALL_SUITES) everything was installed first, so a missing package there is a
# fault of the list: it fails at once and names the package, and never runs apt-get.
need_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ -n "${VORN_ALL_SUITES:-}" ]; then
    echo "Missing packages under the full test command: ${missing[*]}" >&2
    echo "  (add them to vorn_test_packages in tools/lib.sh)" >&2
    return 1
  fi
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "Installing ${missing[*]} ..."
    if [ -z "${VORN_APT_UPDATED:-}" ]; then
      apt_locked apt-get update -qq >/dev/null || apt_locked apt-get update
      export VORN_APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive apt_locked apt-get install -y -qq \
      --no-install-recommends "${missing[@]}" >/dev/null || {
      echo "apt-get install ${missing[*]} failed" >&2
      return 1
    }
  else
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    return 1
  fi
}

# The packages every build needs.
need_build_packages() {
  need_packages cmake make g++ libgtest-dev zlib1g-dev
}

jobs() { nproc 2>/dev/null || echo 2; }

# clang_runtime_package: the package of the runtime of clang's sanitizers and
# libFuzzer, which Debian names per clang version (libclang-rt-N-dev; it was
# libclang-common-N-dev before clang 14): for the clang that `clang` runs, or, before
# clang is installed, for the one Debian's clang package would bring.
clang_runtime_package() {
  local major=
  if command -v clang >/dev/null; then
    major=$(clang -dumpversion | cut -d. -f1)
  else
    major=$(apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9]*\)$/\1/p' |
      head -n1)
  fi
  [ -n "$major" ] || return 1
  if [ "$major" -ge 14 ] 2>/dev/null; then
    echo "libclang-rt-$major-dev"
  else
    echo "libclang-common-$major-dev"
  fi
}

# need_test_packages: everything the full test command needs, in one apt-get.
need_test_packages() {
  local runtime
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null && [ -z "${VORN_APT_UPDATED:-}" ] &&
    ! command -v clang >/dev/null; then
    # apt-cache needs the lists to tell which clang Debian's clang package brings.
    apt_locked apt-get update -qq >/dev/null || apt_locked apt-get update
    export VORN_APT_UPDATED=1
  fi
  runtime=$(clang_runtime_package) || runtime=
  need_packages "${vorn_test_packages[@]}" $runtime || return 1
  # Only where clang could not be told before it was installed.
  [ -n "$runtime" ] || need_fuzz_packages
}

# need_fuzz_packages: clang and the runtime of its sanitizers and libFuzzer.
need_fuzz_packages() {
  need_packages clang || return 1
  need_packages "$(clang_runtime_package)"
}
