#!/bin/bash
# Splits a 1 GiB file into 100 MiB pieces with fendrill-cli and with GNU split,
# alternating, several times each; prints the median time ratio and
# fendrill-cli's peak resident memory for 100 MiB and 512 MiB pieces; then the
# same split through the window (offscreen) and by fendrill-cli, alternating,
# and their median time ratio.
#   bench/bench_split.sh [runs] [work folder]
set -euo pipefail
. "$(dirname "$0")/common.sh"
CLI=$(find_cli)
RUNS=${1:-5}
WORK=${2:-$(mktemp -d "${TMPDIR:-/tmp}/fendrill-bench.XXXXXX")}
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/gnu"
SRC="$WORK/source.bin"
echo "making a 1 GiB source in $WORK ..."
head -c $((1 << 30)) /dev/urandom > "$SRC"
sync

fendrill_split() { rm -rf "$SRC子文件"; "$CLI" split --quiet "$SRC" "$1"; }
gnu_split() { rm -f "$WORK"/gnu/*; split -b "$1" -a 3 --numeric-suffixes=1 "$SRC" "$WORK/gnu/source.bin."; }

ours=(); theirs=()
for i in $(seq "$RUNS"); do
  ours+=("$(time_cmd fendrill_split 100MB)")
  theirs+=("$(time_cmd gnu_split 100M)")
done
m_ours=$(printf '%s\n' "${ours[@]}" | median)
m_theirs=$(printf '%s\n' "${theirs[@]}" | median)
cmp <(cat "$SRC子文件"/source.bin.0*) "$SRC" && echo "pieces rejoin to the source: yes"

rm -rf "$SRC子文件"
peak100=$(peak_kib "$CLI" split --quiet "$SRC" 100MB)
rm -rf "$SRC子文件"
peak512=$(peak_kib "$CLI" split --quiet "$SRC" 512MB)

echo "runs each:                 $RUNS"
echo "fendrill-cli split median: ${m_ours} s   (all: ${ours[*]})"
echo "GNU split median:          ${m_theirs} s   (all: ${theirs[*]})"
echo "time ratio fendrill/GNU:   $(ratio "$m_ours" "$m_theirs")   (goal <= 1.0)"
echo "peak RSS, 100 MiB pieces:  ${peak100} KiB   (goal < 16384)"
echo "peak RSS, 512 MiB pieces:  ${peak512} KiB   (goal < 16384)"

WINDOW=$(find_window_bench)
if [ -z "$WINDOW" ]; then
  echo "window run: skipped (fendrill-window-bench not built)"
  exit 0
fi
# The window's figure is the time from pressing 开始分割 to the split's end,
# as the program reports it; the terminal's is the whole command.
window_split() { rm -rf "$SRC子文件"; QT_QPA_PLATFORM=offscreen "$WINDOW" split "$SRC" 100 MB 2>/dev/null; }
win=(); cli=()
for i in $(seq "$RUNS"); do
  win+=("$(window_split)")
  cli+=("$(time_cmd fendrill_split 100MB)")
done
m_win=$(printf '%s\n' "${win[@]}" | median)
m_cli=$(printf '%s\n' "${cli[@]}" | median)
echo "window split median:       ${m_win} s   (all: ${win[*]})"
echo "fendrill-cli split median: ${m_cli} s   (all: ${cli[*]})"
echo "time ratio window/cli:     $(ratio "$m_win" "$m_cli")   (goal <= 1.1)"
