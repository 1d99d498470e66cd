#!/bin/bash
# PAR2 recovery files: Fendrill's writer and repairer against reading the data
# and against the par2 command-line tool, on a 1 GiB file cut into 100 MB
# pieces by GNU split, warm cache, alternating, median of several rounds:
#   1 recovery slice, one slice per piece (rebuilds any one lost piece)
#   10 % recovery in small slices
#   repair of one deleted piece from each tool's own files
#
# Build first (cmake --build --preset default), then run:
#   bench/bench_par2.sh
# Environment:
#   FENDRILL_BENCH_MB     size of the source in MiB (default 1024)
#   FENDRILL_BENCH_RUNS   timed rounds per case (default 3)
#   FENDRILL_BENCH_DISK   a folder on a disk (default /var/tmp)
#   FENDRILL_PAR2_BENCH   the driver (default build/default/engine/fendrill-par2-bench)
# Needs par2 (Debian package par2) for the peer's figures.
set -euo pipefail
. "$(dirname "$0")/common.sh"

ROOT=$(cd "$(dirname "$0")/.." && pwd)
DRIVER=${FENDRILL_PAR2_BENCH:-$ROOT/build/default/engine/fendrill-par2-bench}
[ -x "$DRIVER" ] || { echo "fendrill-par2-bench not built: cmake --build --preset default" >&2; exit 1; }
command -v par2 >/dev/null || { echo "par2 is not installed (apt-get install par2)" >&2; exit 1; }
MB=${FENDRILL_BENCH_MB:-1024}
RUNS=${FENDRILL_BENCH_RUNS:-3}
DISK=${FENDRILL_BENCH_DISK:-/var/tmp}
D=$(mktemp -d "$DISK/fendrill-par2-bench.XXXXXX")
trap 'rm -rf "$D"' EXIT
trap 'exit 130' INT TERM

PIECE=$(( MB >= 1024 ? 100000000 : (MB << 20) / 10 / 4 * 4 + 4 ))
head -c $((MB << 20)) /dev/urandom > "$D/src"
mkdir "$D/set"
(cd "$D/set" && split -b "$PIECE" -a 3 --numeric-suffixes=1 ../src data.bin.)
rm "$D/src"
PIECES=("$D"/set/data.bin.[0-9]*)
COUNT=${#PIECES[@]}
cp -r "$D/set" "$D/keep"

echo "PAR2 benchmark: ${MB} MiB in $COUNT pieces of $PIECE bytes, $RUNS rounds, warm cache, $(nproc) cores"

clean() { rm -f "$D"/set/*.par2 "$D"/set/*.part "$D"/set/*.1; }
read_all() { "$DRIVER" read "${PIECES[@]}"; }
ours_one() { "$DRIVER" create --count 1 data.bin "${PIECES[@]}"; }
peer_one() { (cd "$D/set" && par2 create -q -q -s"$PIECE" -c1 -n1 data.bin.par2 data.bin.[0-9]*); }
ours_ten() { "$DRIVER" create --percent 10 data.bin "${PIECES[@]}"; }
peer_ten() { (cd "$D/set" && par2 create -q -q -r10 data.bin.par2 data.bin.[0-9]*); }

# case LABEL PREP A B: medians of A and B, alternating, after one warm-up each.
TABLE=""
run_case() {
  local label=$1 prep=$2 a=$3 b=$4 i ta=() tb=()
  "$prep"; "$a" >/dev/null 2>&1; "$prep"; "$b" >/dev/null 2>&1
  for i in $(seq "$RUNS"); do
    "$prep"; ta+=("$(time_cmd "$a")")
    "$prep"; tb+=("$(time_cmd "$b")")
  done
  local ma mb
  ma=$(printf '%s\n' "${ta[@]}" | median)
  mb=$(printf '%s\n' "${tb[@]}" | median)
  printf '%-46s %8.3f s %8.3f s   ratio %s\n' "$label" "$ma" "$mb" "$(ratio "$ma" "$mb")"
  TABLE+="$label	$ma	$mb	$(ratio "$ma" "$mb")"$'\n'
}

printf '%-46s %10s %10s\n' case fendrill other
run_case "1 slice per piece: ours vs reading the data" clean ours_one read_all
run_case "1 slice per piece: ours vs par2 create" clean ours_one peer_one
run_case "10 %: ours vs par2 create" clean ours_ten peer_ten

# Repair of one deleted piece, each from its own recovery files.
LOST=$D/set/data.bin.003
ours_repair() { "$DRIVER" repair "$D"/set/data.bin*.par2; }
peer_repair() { (cd "$D/set" && par2 repair -q -q data.bin.par2); }
prep_ours_repair() { clean; ours_one >/dev/null 2>&1; rm -f "$LOST"; }
prep_peer_repair() { clean; peer_one >/dev/null 2>&1; rm -f "$LOST"; }
tr=(); tp=()
for i in $(seq "$RUNS"); do
  prep_ours_repair; tr+=("$(time_cmd ours_repair)")
  cmp -s "$LOST" "$D/keep/data.bin.003" || { echo "our repair did not rebuild the piece" >&2; exit 1; }
  prep_peer_repair; tp+=("$(time_cmd peer_repair)")
done
mr=$(printf '%s\n' "${tr[@]}" | median)
mp=$(printf '%s\n' "${tp[@]}" | median)
printf '%-46s %8.3f s %8.3f s   ratio %s\n' "repair 1 lost piece: ours vs par2 repair" "$mr" "$mp" "$(ratio "$mr" "$mp")"
echo
clean; echo "peak memory of ours, 1 slice per piece: $(peak_kib "$DRIVER" create --count 1 data.bin "${PIECES[@]}") KiB"
clean; echo "peak memory of ours, 10 %:              $(peak_kib "$DRIVER" create --percent 10 data.bin "${PIECES[@]}") KiB"
clean; echo "peak memory of ours, 1 slice per piece in a 64 MiB budget: $(peak_kib "$DRIVER" create --count 1 --budget 64 data.bin "${PIECES[@]}") KiB"
