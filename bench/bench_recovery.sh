#!/bin/bash
# Recovery files through fendrill-cli, on a 1 GiB file cut into 100 MB
# pieces, warm cache, alternating, median of several rounds:
#   split --recovery 1 against the plain split         (goal: at most 1.3x)
#   split --recovery 10% against the plain split
#   the plain split followed by par2 create for the same pieces (one
#     100 MB recovery block, the same protection as --recovery 1)
#   merge of a set with one 100 MB piece deleted (rebuilt, then joined)
#     against the plain merge of the whole set        (goal: at most 1.2x)
#
# Build first (cmake --build --preset default), then run:
#   bench/bench_recovery.sh
# Environment:
#   FENDRILL_BENCH_MB     size of the source in MiB (default 1024)
#   FENDRILL_BENCH_RUNS   timed rounds per case (default 3)
#   FENDRILL_BENCH_DISK   a folder on a disk (default /var/tmp)
#   FENDRILL_CLI          the program (default build/default/cli/fendrill-cli)
# Needs par2 (Debian package par2) for the peer's figure.
set -euo pipefail
. "$(dirname "$0")/common.sh"

CLI=$(find_cli)
MB=${FENDRILL_BENCH_MB:-1024}
RUNS=${FENDRILL_BENCH_RUNS:-3}
DISK=${FENDRILL_BENCH_DISK:-/var/tmp}
D=$(mktemp -d "$DISK/fendrill-recovery-bench.XXXXXX")
trap 'rm -rf "$D"' EXIT
trap 'exit 130' INT TERM

# 100 MB pieces for 1 GiB; a tenth of the source otherwise.
PIECE=$(( MB >= 1024 ? 100000000 : (MB << 20) / 10 ))
head -c $((MB << 20)) /dev/urandom > "$D/data.bin"
SET=$D/data.bin子文件
echo "recovery benchmark: ${MB} MiB in pieces of $PIECE bytes, $RUNS rounds, warm cache, $(nproc) cores"

fresh() { rm -rf "$SET" "$D/out.bin"; }
plain() { "$CLI" split --quiet "$D/data.bin" "${PIECE}B"; }
one() { "$CLI" split --quiet --recovery 1 "$D/data.bin" "${PIECE}B"; }
ten() { "$CLI" split --quiet --recovery 10% "$D/data.bin" "${PIECE}B"; }
with_par2() {
  plain
  # -s: one block the size of the longest piece, -c1: one recovery block.
  (cd "$SET" && par2 create -q -q -s"$(( (PIECE + 3) / 4 * 4 ))" -c1 -n1 data.bin.par2 data.bin.[0-9]*)
}

TABLE=""
# case LABEL PREP A B: medians of A and B, alternating, after one warm-up each.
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
  printf '%-52s %8.3f s %8.3f s   ratio %s\n' "$label" "$ma" "$mb" "$(ratio "$ma" "$mb")"
}

printf '%-52s %10s %10s\n' case first second
run_case "split --recovery 1 vs plain split" fresh one plain
run_case "split --recovery 10% vs plain split" fresh ten plain
if command -v par2 >/dev/null; then
  run_case "split + par2 create (1 block) vs split --recovery 1" fresh with_par2 one
else
  echo "par2 is not installed: no peer figure"
fi

# Merge: the whole set against the set with one piece deleted, mended first.
fresh; one >/dev/null
cp "$SET/data.bin.003" "$D/keep.003"
whole_merge() { "$CLI" merge --quiet --yes -o "$D/out.bin" "$SET/data.bin.001"; }
mend_merge() { whole_merge; }
prep_whole() { rm -f "$D/out.bin"; }
prep_lost() { rm -f "$D/out.bin" "$SET/data.bin.003"; }
tw=(); tm=()
prep_whole; whole_merge >/dev/null 2>&1
for i in $(seq "$RUNS"); do
  prep_lost; tm+=("$(time_cmd mend_merge)")
  cmp -s "$SET/data.bin.003" "$D/keep.003" || { echo "the merge did not rebuild the piece" >&2; exit 1; }
  cmp -s "$D/out.bin" "$D/data.bin" || { echo "the merge did not join the file" >&2; exit 1; }
  prep_whole; tw+=("$(time_cmd whole_merge)")
done
mm=$(printf '%s\n' "${tm[@]}" | median)
mw=$(printf '%s\n' "${tw[@]}" | median)
printf '%-52s %8.3f s %8.3f s   ratio %s\n' "merge with 1 piece lost vs merge of the whole set" "$mm" "$mw" "$(ratio "$mm" "$mw")"
echo
fresh; echo "peak memory, split --recovery 1:   $(peak_kib "$CLI" split --quiet --recovery 1 "$D/data.bin" "${PIECE}B") KiB"
fresh; echo "peak memory, split --recovery 10%: $(peak_kib "$CLI" split --quiet --recovery 10% "$D/data.bin" "${PIECE}B") KiB"
