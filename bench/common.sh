# Shared by the benchmarks: timing, medians and peak memory.

# Seconds, with nanoseconds, that a command takes.
time_cmd() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }' 
}

median() {
  sort -g | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# Peak resident memory of a command in KiB (GNU time).
peak_kib() {
  if [ ! -x /usr/bin/time ]; then
    echo "n/a (install the 'time' package)"
    return
  fi
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
}

find_cli() {
  local root
  root=$(cd "$(dirname "$0")/.." && pwd)
  for c in "${FENDRILL_CLI:-}" "$root/build/default/cli/fendrill-cli"; do
    [ -n "$c" ] && [ -x "$c" ] && { echo "$c"; return; }
  done
  echo "fendrill-cli not built: run ./build.sh test first, or set FENDRILL_CLI" >&2
  exit 1
}

# The window's benchmark driver, or nothing when it was not built.
find_window_bench() {
  local root
  root=$(cd "$(dirname "$0")/.." && pwd)
  for c in "${FENDRILL_WINDOW_BENCH:-}" "$root/build/default/ui/fendrill-window-bench"; do
    [ -n "$c" ] && [ -x "$c" ] && { echo "$c"; return; }
  done
  # Not built is an answer, not a failure (the callers run under set -e).
  return 0
}

# The first-paint drivers (the window's and a bare Qt window's), or nothing.
find_first_paint() {
  local root
  root=$(cd "$(dirname "$0")/.." && pwd)
  for c in "${FENDRILL_FIRST_PAINT:-}" "$root/build/default/fendrill-first-paint"; do
    [ -n "$c" ] && [ -x "$c" ] && [ -x "$(dirname "$c")/fendrill-bare-window" ] && { echo "$c"; return; }
  done
  return 0
}
