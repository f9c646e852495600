# Sourced by the other scripts: installs the Debian packages given as arguments when missing.

# The locks that apt and dpkg hold while they work.
PACKAGE_LOCKS=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock
  /var/cache/apt/archives/lock)
# How long another installation is waited for, in seconds.
PACKAGE_LOCK_WAIT=${PACKAGE_LOCK_WAIT:-300}

# Whether another process holds one of the package manager's locks. apt takes them with fcntl,
# which /proc/locks lists by device and inode, readable without root and without extra tools.
package_manager_busy() {
  local lock inode
  for lock in "${PACKAGE_LOCKS[@]}"; do
    [ -e "$lock" ] || continue
    inode=$(stat -c %i "$lock" 2>/dev/null) || continue
    grep -qE "^[0-9]+: .*:${inode} " /proc/locks 2>/dev/null && return 0
  done
  return 1
}

# Waits while another installation runs, saying so once; fails after PACKAGE_LOCK_WAIT seconds.
wait_for_package_manager() {
  local waited=0
  while package_manager_busy; do
    if [ $waited -eq 0 ]; then
      echo "waiting for another package installation to finish (up to $((PACKAGE_LOCK_WAIT / 60)) minutes)..."
    fi
    if [ $waited -ge "$PACKAGE_LOCK_WAIT" ]; then
      echo "error: the package manager is still busy after $waited s; try again when it is done" >&2
      return 1
    fi
    sleep 2
    waited=$((waited + 2))
  done
}

ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  wait_for_package_manager || return 1
  # Between our look and apt's own start another installation may still begin: apt waits for
  # the dpkg lock by itself, and an update that found its lock taken is tried again.
  local lock_wait=(-o "DPkg::Lock::Timeout=$PACKAGE_LOCK_WAIT")
  local tries
  for tries in 1 2 3; do
    $sudo apt-get "${lock_wait[@]}" update -qq && break
    [ $tries -eq 3 ] && return 1
    wait_for_package_manager || return 1
  done
  DEBIAN_FRONTEND=noninteractive $sudo apt-get "${lock_wait[@]}" install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null
}

# What every build needs (SDL2 is the player's window, input and sound on Linux).
BUILD_PACKAGES=(cmake ninja-build g++ make libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libsdl2-dev)

# What the tests need besides: a virtual X server and the tools that drive and grab it.
TEST_PACKAGES=(xvfb xdotool x11-apps xscreensaver)

# The Windows build and its tests: the cross compiler and Wine.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 wine wine64 xvfb xdotool x11-apps)

# Fuzzing: Clang with its sanitizer and libFuzzer runtimes.
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev libsdl2-dev)

# The release packages: dpkg-shlibdeps (and file, which CPack uses to find the programs) for the
# .deb's dependencies, lintian to check it.
PACKAGE_PACKAGES=(dpkg-dev file lintian)
