#!/bin/sh
# Fendrill's one entry point on a Debian 12 machine:
#   ./build.sh run    install what building and running need, build (no tests), start the program
#   ./build.sh windows  install the mingw-w64 cross compilers, build the 32-bit and
#                     64-bit Windows programs (./build.sh test also runs their tests under Wine)
#   ./build.sh test   install that and the test tools, build with every test and run them
#                     (a normal build, an AddressSanitizer/UBSan build and a ThreadSanitizer build)
set -eu
cd "$(dirname "$0")"

# What building and running the two programs need.
RUN_PACKAGES="cmake ninja-build g++ pkg-config libssl-dev libgf-complete-dev zlib1g-dev
qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev libfontconfig-dev
qt6-translations-l10n fonts-arphic-uming fonts-dejavu-core"

# What the tests need on top: GoogleTest, the packaging tools the install and
# package tests drive, the validators they run (lintian on the package,
# bash-completion for the completion, xdg-mime for the MIME type), the
# screenshot tools, strace, which kills and fails a split's calls one by
# one in the placement tests, and par2 (the recovery files' peer).
TEST_PACKAGES="libgtest-dev googletest dpkg-dev file fakeroot desktop-file-utils
appstream man-db bash-completion lintian xdg-utils xvfb xauth xdotool imagemagick locales strace
dbus at-spi2-core python3-pyatspi par2"

# The Windows cross build: mingw-w64's -posix compilers (the -win32 ones have
# no std::thread), python3 to write the C library's GBK table the tests hold
# the Windows conversion against, and Wine to run the tests; 32-bit Wine is an
# i386 package. NSIS builds the installer beside the zip; the window tests
# run on a virtual X display.
WINDOWS_PACKAGES="g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix googletest python3 nsis"
WINE_PACKAGES="wine wine32:i386 wine64 fonts-arphic-uming xvfb"

# How a command is run as root here: AS_ROOT is empty when this is root and
# "sudo" where sudo is installed; without either it fails.
find_root_command() {
  if [ "$(id -u)" -eq 0 ]; then
    AS_ROOT=""
  elif command -v sudo >/dev/null 2>&1; then
    AS_ROOT="sudo"
  else
    return 1
  fi
}

install_missing() {
  missing=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  if ! find_root_command; then
    echo "build.sh: these Debian packages are missing and sudo is not installed:" >&2
    echo "   $missing" >&2
    echo "Install them as root, then run $0 $MODE again:" >&2
    echo "   su -c 'apt-get update && apt-get install -y --no-install-recommends$missing'" >&2
    echo "Nothing was built." >&2
    exit 1
  fi
  echo "Installing:$missing"
  # Another apt or an unattended upgrade may hold dpkg's lock: wait for it
  # rather than fail.
  $AS_ROOT apt-get -o DPkg::Lock::Timeout=600 update
  $AS_ROOT env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends $missing
}

# The terminal tests run fendrill-cli under zh_CN in UTF-8 and GB18030, and
# the Windows tests run Wine under zh_CN.UTF-8 (without it Wine cannot name
# a file in Chinese); they skip or fail when these are not generated. Each is
# also enabled in /etc/locale.gen: an upgrade of libc's locales package (the
# Wine install can bring one) rebuilds the locale archive from that list and
# would drop a locale only added with localedef. Done when it can be (root or
# sudo) and left otherwise.
ensure_test_locales() {
  for entry in zh_CN.UTF-8:UTF-8:zh_CN.utf8 zh_CN.GB18030:GB18030:zh_CN.gb18030; do
    name=${entry%%:*}; rest=${entry#*:}; charset=${rest%%:*}; listed=${rest#*:}
    locale -a 2>/dev/null | grep -qx "$listed" && continue
    if ! find_root_command; then
      echo "build.sh: the $name locale is missing and sudo is not installed; its tests will skip" >&2
      continue
    fi
    if [ -f /etc/locale.gen ] && ! grep -qx "$name $charset" /etc/locale.gen; then
      if grep -qx "# *$name $charset" /etc/locale.gen; then
        $AS_ROOT sed -i "s/^# *$name $charset\$/$name $charset/" /etc/locale.gen
      else
        echo "$name $charset" | $AS_ROOT tee -a /etc/locale.gen >/dev/null
      fi
    fi
    $AS_ROOT localedef -i zh_CN -f "$charset" "$name" || echo "build.sh: could not generate $name; its tests will skip" >&2
  done
}

# wine32 comes from the i386 architecture; install_missing's update then reads its lists.
ensure_i386_architecture() {
  dpkg --print-foreign-architectures | grep -qx i386 && return 0
  if find_root_command; then
    $AS_ROOT dpkg --add-architecture i386
  else
    echo "build.sh: 32-bit Wine needs the i386 architecture; as root run: dpkg --add-architecture i386" >&2
    echo "Nothing was built." >&2
    exit 1
  fi
}

build_windows() {
  # shellcheck disable=SC2086
  install_missing cmake ninja-build $WINDOWS_PACKAGES
  build windows-i686
  build windows-x64
  # What a user copies to Windows: one zip per architecture.
  cmake --build --preset windows-i686 --target windows_zip
  cmake --build --preset windows-x64 --target windows_zip
}

# The Windows tests, each architecture in its own Wine prefix under build/.
test_windows() {
  ensure_i386_architecture
  # shellcheck disable=SC2086
  install_missing $WINE_PACKAGES
  # Installing Wine may have upgraded libc's locales and rebuilt the archive.
  ensure_test_locales
  build_windows
  tools/wine-prefix ctest windows-i686
  tools/wine-prefix ctest windows-x64
  # The two platforms' programs side by side: the same sets, each joining
  # the other's.
  prefix="$(pwd)/build/wine-win32"
  tools/wine-prefix up "$prefix" win32
  status=0
  FENDRILL_WINDOWS_CLI="$(pwd)/build/windows-i686/cli/fendrill-cli.exe" WINEPREFIX="$prefix" WINEDEBUG=-all \
    LANG=zh_CN.UTF-8 ctest --preset default -R "WindowsPeer|WindowsStop" || status=$?
  tools/wine-prefix down "$prefix"
  return "$status"
}

build() {
  cmake --preset "$1"
  cmake --build --preset "$1"
}

MODE="${1:-}"
case "$MODE" in
  run)
    # shellcheck disable=SC2086
    install_missing $RUN_PACKAGES
    build release
    exec tools/run-main "$(pwd)/build/release"
    ;;
  test)
    # shellcheck disable=SC2086
    install_missing $RUN_PACKAGES $TEST_PACKAGES
    ensure_test_locales
    build default
    ctest --preset default
    build asan
    ctest --preset asan
    build tsan
    ctest --preset tsan
    ;;
  windows)
    build_windows
    ;;
  *)
    echo "usage: $0 run|test|windows" >&2
    exit 2
    ;;
esac

# The Windows builds' tests follow the Linux ones.
if [ "$MODE" = test ]; then
  test_windows
fi
