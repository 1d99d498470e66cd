#!/bin/sh
# Joins ten pieces totalling 1 GiB with fendrill-cli merge and with cat into a
# file, several times each in turn, and prints the median time ratio and
# fendrill-cli's peak resident memory.
#
# Into a new name fendrill-cli writes as cat does. When it replaces an
# existing file it first makes the joined bytes durable (fsync), so that a
# crash cannot leave neither the old file nor the new one; that case is
# measured once at the end against cat followed by `sync FILE`.
#
#   bench/bench_merge.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR defaults to build/default; RUNS to 5. Needs about 3 GiB free in
# ${TMPDIR:-/tmp}, GNU split and GNU time (/usr/bin/time, package `time`).
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/default}
runs=${2:-5}
cli=$build/cli/fendrill-cli
[ -x "$cli" ] || { echo "no $cli: build first (cmake --preset default && cmake --build --preset default)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is missing: apt-get install time" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-merge-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

total=$((1024 * 1024 * 1024))
piece=$(( (total + 9) / 10 ))
head -c "$total" /dev/urandom > "$work/data.bin"
(cd "$work" && split -b "$piece" -a 3 --numeric-suffixes=1 data.bin data.bin.)
rm "$work/data.bin"
set -- "$work"/data.bin.0*
[ $# -eq 10 ] || { echo "expected 10 pieces, got $#" >&2; exit 1; }

# One timed run: prints "seconds peak-KiB".
timed() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1
  cat "$work/time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: > "$work/cli.times"
: > "$work/cat.times"
: > "$work/cli.rss"
: > "$work/catsync.times"
# The first round only warms the cache.
for i in $(seq 0 "$runs"); do
  rm -f "$work/out.cli" "$work/out.cat" "$work/out.catsync"
  set -- $(timed "$cli" merge --quiet --yes -o "$work/out.cli" "$work/data.bin.001")
  cli_s=$1 cli_kb=$2
  set -- $(timed sh -c 'cat "$1"/data.bin.0* > "$1/out.cat"' sh "$work")
  cat_s=$1
  set -- $(timed sh -c 'cat "$1"/data.bin.0* > "$1/out.catsync" && sync "$1/out.catsync"' sh "$work")
  catsync_s=$1
  cmp -s "$work/out.cli" "$work/out.cat" || { echo "outputs differ" >&2; exit 1; }
  if [ "$i" -gt 0 ]; then
    echo "$cli_s" >> "$work/cli.times"
    echo "$cat_s" >> "$work/cat.times"
    echo "$cli_kb" >> "$work/cli.rss"
    echo "$catsync_s" >> "$work/catsync.times"
    echo "run $i: fendrill-cli ${cli_s}s, cat ${cat_s}s, cat+sync ${catsync_s}s, fendrill-cli peak ${cli_kb} KiB"
  fi
done

# Replacing: the output of the last round is still there.
set -- $(timed "$cli" merge --quiet --yes -o "$work/out.cli" "$work/data.bin.001")
replace_s=$1

cli_med=$(median < "$work/cli.times")
cat_med=$(median < "$work/cat.times")
catsync_med=$(median < "$work/catsync.times")
peak=$(sort -n "$work/cli.rss" | tail -1)
ratio=$(awk -v a="$cli_med" -v b="$cat_med" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "n/a" }')
ratio_sync=$(awk -v a="$cli_med" -v b="$catsync_med" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "n/a" }')
echo "median: fendrill-cli ${cli_med}s, cat ${cat_med}s, cat+sync ${catsync_med}s"
echo "ratio fendrill-cli / cat: ${ratio} (goal <= 1.0)"
echo "ratio fendrill-cli / cat+sync: ${ratio_sync}"
echo "replacing an existing file (with fsync): fendrill-cli ${replace_s}s against cat+sync ${catsync_med}s"
echo "fendrill-cli peak resident memory: ${peak} KiB ($(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }') MiB, goal < 16 MiB)"
