# Shared by the tools: installing what a step needs on a Debian machine.

# need_packages PACKAGE...: installs the Debian packages that are missing (as root),
# or says exactly what to install and fails.
need_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "Installing ${missing[*]} ..."
    if [ -z "${VORN_APT_UPDATED:-}" ]; then
      apt-get update -qq >/dev/null || apt-get update
      export VORN_APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      "${missing[@]}" >/dev/null || {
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
  need_packages cmake make g++ libgtest-dev
}

jobs() { nproc 2>/dev/null || echo 2; }

# need_fuzz_packages: clang and the runtime of its sanitizers and libFuzzer, which
# Debian packages per clang version (libclang-rt-N-dev; libclang-common-N-dev before
# clang 14), for the clang that `clang` runs.
need_fuzz_packages() {
  need_packages clang || return 1
  local major
  major=$(clang -dumpversion | cut -d. -f1)
  if [ "$major" -ge 14 ] 2>/dev/null; then
    need_packages "libclang-rt-$major-dev"
  else
    need_packages "libclang-common-$major-dev"
  fi
}
