#!/bin/sh
# The window under Xvfb on a session bus of its own with the accessibility
# bus running, read over AT-SPI (atspi_check.py).
#   atspi_test.sh PROGRAM
# Exits 77 (skipped) when the tools for it are missing.
set -u
PROGRAM=$1
HERE=$(cd "$(dirname "$0")" && pwd)
LAUNCHER=/usr/libexec/at-spi-bus-launcher
for tool in Xvfb dbus-run-session dbus-send; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 77; }
done
[ -x "$LAUNCHER" ] || { echo "at-spi2-core is missing" >&2; exit 77; }
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "python3-pyatspi is missing" >&2; exit 77; }

if [ "${FENDRILL_ATSPI_INNER:-}" != 1 ]; then
  FENDRILL_ATSPI_INNER=1 exec dbus-run-session -- "$0" "$@"
fi

n=71
while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
WORK=$(mktemp -d)
APP=""
BUS=""
cleanup() {
  [ -n "$APP" ] && kill "$APP" 2>/dev/null
  [ -n "$BUS" ] && kill "$BUS" 2>/dev/null
  kill "$XVFB" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
export DISPLAY=":$n"
i=0
until [ -e "/tmp/.X11-unix/X$n" ]; do
  i=$((i + 1)); [ $i -gt 50 ] && { echo "Xvfb did not start" >&2; exit 1; }; sleep 0.1
done
"$LAUNCHER" --launch-immediately >/dev/null 2>&1 &
BUS=$!
i=0
until dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; do
  i=$((i + 1)); [ $i -gt 50 ] && { echo "the accessibility bus did not start" >&2; exit 1; }; sleep 0.1
done
unset QT_QPA_PLATFORM
cd "$WORK"
XDG_CONFIG_HOME="$WORK" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$PROGRAM" >/dev/null 2>&1 &
APP=$!
timeout 40 /usr/bin/python3 "$HERE/atspi_check.py"
