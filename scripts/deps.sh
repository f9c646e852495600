# SPDX-License-Identifier: GPL-3.0-or-later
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

# What every build needs (SDL2 is the player's window, input and sound on Linux, Xlib with its
# shared memory extension our pictures' way to an X server; the session bus, the Wayland idle
# protocol and X11's idle counter for the saver's --idle; FFmpeg's libraries for the tool's
# record).
BUILD_PACKAGES=(cmake ninja-build g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libsdl2-dev libsystemd-dev libwayland-dev wayland-protocols libxss-dev libx11-dev
  libxext-dev libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev)

# What the tests need besides: a virtual X server and the tools that drive and grab it, and a
# private session bus; weston (nested in the X server) with Mesa's software EGL and libdecor's
# frame plugin (without one libdecor writes its complaints on standard error) for the Wayland
# runs; a PulseAudio daemon and its recorder for the sound; the ffmpeg command, Chromium and node
# to read back and play what record writes.
TEST_PACKAGES=(xvfb xdotool x11-apps xscreensaver dbus-daemon weston libegl-mesa0 libgl1-mesa-dri
  libdecor-0-plugin-1-cairo pulseaudio pulseaudio-utils ffmpeg chromium nodejs)

# The Windows build: the cross compiler, zlib built for it, and dpkg-source, which unpacks the
# libpng source (ensure_windows_libpng).
WINDOWS_BUILD_PACKAGES=(g++-mingw-w64-x86-64 libz-mingw-w64-dev dpkg-dev)

# The Windows build and its tests: the above, Wine, and the X tools that drive it.
WINDOWS_PACKAGES=("${WINDOWS_BUILD_PACKAGES[@]}" wine wine64 xvfb xdotool x11-apps)

# The page (scripts/web): emscripten (with its node), GoogleTest's sources for the core's tests
# under node, and Chromium for the page's test.
WEB_PACKAGES=(cmake ninja-build emscripten libgtest-dev chromium)

# Fuzzing: Clang with its sanitizer and libFuzzer runtimes.
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev libsdl2-dev)

# The release packages: dpkg-shlibdeps (and file, which CPack uses to find the programs) for the
# .deb's dependencies, zip and NSIS (the installer) for the Windows programs, lintian and
# hardening-check (devscripts) to check them, appstreamcli and desktop-file-validate for the
# metainfo and launcher, and systemd-analyze for the user service.
PACKAGE_PACKAGES=(dpkg-dev file zip nsis lintian devscripts appstream desktop-file-utils systemd)

# Debian has no libpng built for mingw-w64: the Windows build compiles Debian's libpng source
# (with Debian's patches) itself. It is fetched once into this folder, relative to the checkout;
# delete the folder to fetch it afresh.
WINDOWS_LIBPNG_SOURCE=build/third_party/libpng
WINDOWS_LIBPNG_PACKAGE=libpng1.6
WINDOWS_LIBPNG_APT_SOURCE="deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main"

# Makes the unpacked libpng source available in WINDOWS_LIBPNG_SOURCE. apt works with a state
# folder of its own (sources, lists, cache): the system's are neither read nor changed, and no
# root is needed. The tree appears in one rename, so a fetch that breaks off leaves nothing that
# looks complete.
ensure_windows_libpng() {
  [ -f "$WINDOWS_LIBPNG_SOURCE/png.h" ] && return 0
  echo "fetching the libpng source ($WINDOWS_LIBPNG_PACKAGE) from Debian for the Windows build"
  local parent work
  parent=$(dirname "$WINDOWS_LIBPNG_SOURCE")
  mkdir -p "$parent" && work=$(mktemp -d "$parent/libpng-fetch.XXXXXX") &&
    work=$(cd "$work" && pwd) || return 1
  mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/download"
  echo "$WINDOWS_LIBPNG_APT_SOURCE" >"$work/apt/sources.list"
  local apt=(apt-get -q -o "Dir::Etc::SourceList=$work/apt/sources.list"
    -o Dir::Etc::SourceParts=/dev/null -o "Dir::State::Lists=$work/apt/lists"
    -o "Dir::Cache=$work/apt/cache")
  # As root apt downloads as the user _apt, who may not reach into the checkout.
  [ "$(id -u)" -eq 0 ] && apt+=(-o APT::Sandbox::User=root)
  if ! { "${apt[@]}" update &&
    (cd "$work/download" && "${apt[@]}" source --download-only "$WINDOWS_LIBPNG_PACKAGE") &&
    dpkg-source -x "$work"/download/*.dsc "$work/libpng"; } >"$work/log" 2>&1 ||
    [ ! -f "$work/libpng/png.h" ]; then
    tail -n 20 "$work/log" >&2
    echo "error: could not fetch the libpng source ($WINDOWS_LIBPNG_PACKAGE) from Debian; the Windows build needs it" >&2
    rm -rf "$work"
    return 1
  fi
  rm -rf "$WINDOWS_LIBPNG_SOURCE"
  mv "$work/libpng" "$WINDOWS_LIBPNG_SOURCE" && rm -rf "$work"
}
