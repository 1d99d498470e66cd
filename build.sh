#!/bin/sh
# Fendrill's one entry point on a Debian 12 machine:
#   ./build.sh run    install what building and running need, build (no tests), start the program
#   ./build.sh test   install that and the test tools, build with every test and run them
#                     (a normal build and an AddressSanitizer/UBSan build)
set -eu
cd "$(dirname "$0")"

# What building and running the two programs need.
RUN_PACKAGES="cmake ninja-build g++ pkg-config libssl-dev libgf-complete-dev zlib1g-dev
qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev
qt6-translations-l10n fonts-arphic-uming fonts-dejavu-core"

# What the tests need on top: GoogleTest, the packaging tools the install and
# package tests drive, the validators they run (lintian on the package,
# bash-completion for the completion), the screenshot tools, and par2 (the
# recovery files' peer).
TEST_PACKAGES="libgtest-dev googletest dpkg-dev file fakeroot desktop-file-utils
appstream man-db bash-completion lintian xvfb xauth xdotool imagemagick locales par2"

install_missing() {
  missing=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
  elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
  else
    echo "build.sh: these Debian packages are missing and sudo is not installed:" >&2
    echo "   $missing" >&2
    echo "Install them as root, then run $0 $MODE again:" >&2
    echo "   su -c 'apt-get update && apt-get install -y --no-install-recommends$missing'" >&2
    echo "Nothing was built." >&2
    exit 1
  fi
  echo "Installing:$missing"
  $SUDO apt-get update
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
}

# The terminal tests run fendrill-cli under zh_CN in UTF-8 and GB18030; they
# skip when these are not generated. localedef only adds to the locale
# archive, so this is done when it can be (root or sudo) and left otherwise.
ensure_test_locales() {
  for entry in zh_CN.UTF-8:UTF-8:zh_CN.utf8 zh_CN.GB18030:GB18030:zh_CN.gb18030; do
    name=${entry%%:*}; rest=${entry#*:}; charset=${rest%%:*}; listed=${rest#*:}
    locale -a 2>/dev/null | grep -qx "$listed" && continue
    if [ "$(id -u)" -eq 0 ]; then
      localedef -i zh_CN -f "$charset" "$name" || echo "build.sh: could not generate $name; its tests will skip" >&2
    elif command -v sudo >/dev/null 2>&1; then
      sudo localedef -i zh_CN -f "$charset" "$name" || echo "build.sh: could not generate $name; its tests will skip" >&2
    else
      echo "build.sh: the $name locale is missing and sudo is not installed; its tests will skip" >&2
    fi
  done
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
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
