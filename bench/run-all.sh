#!/bin/bash
# The whole benchmark matrix in one go. Every case is timed in pairs: each
# round runs Fendrill and its peer once each, the order alternating from round
# to round, after one untimed warm-up of each. Before every timed call the
# case's input is made and `sync` writes back what is dirty, so that neither
# side pays for the other's writes. Each round gives one ratio (Fendrill /
# peer); a case's figure is the median of those ratios, with their spread
# (lowest to highest). It prints min/median/max times of both sides per case,
# then one table with each case's goal, and peak resident memory (GNU time's
# %M) for the main cases.
#
# Build first (this script builds nothing), then run:
#   ./build.sh test                  # or: cmake --preset default && cmake --build --preset default
#   bench/run-all.sh
#
# Environment:
#   FENDRILL_BENCH_MB    size of the source file in MiB (default 1024; e.g. 64 for a quick run)
#   FENDRILL_BENCH_RUNS  timed rounds per case (default 7)
#   FENDRILL_BENCH_MODE  quiet (default): the matrix on the machine as it is;
#                        loaded: the matrix while this script keeps the machine busy;
#                        both: quiet, then loaded, and both tables at the end
#   FENDRILL_BENCH_LOAD_JOBS  busy loops in the loaded run (default: half the cores);
#                        one more process keeps writing 64 MiB files to the disk
#                        folder and syncing them
#   FENDRILL_BENCH_DISK  a folder on the root disk (default /var/tmp; must not be tmpfs)
#   FENDRILL_BENCH_SHM   a tmpfs folder (default /dev/shm; cases across file systems are
#                        skipped when it is not tmpfs)
#   FENDRILL_BENCH_ONLY  a regular expression: run only the cases whose label matches
#   FENDRILL_CLI, FENDRILL_WINDOW_BENCH, FENDRILL_FIRST_PAINT  the binaries
#                        (default build/default/...; fendrill-bare-window and fendrill-text-window are taken
#                        from beside fendrill-first-paint)
#
# Needs GNU coreutils, GNU time (/usr/bin/time, package `time`) for memory,
# about 4 times the source size free on the disk and twice on the tmpfs. The
# XFS and btrfs cases run only as root with mkfs.xfs and mkfs.btrfs (packages
# `xfsprogs`, `btrfs-progs`) and a loop device. Caches are not dropped: every figure is warm-cache, the same for
# Fendrill and its peer. Other work on the machine shows as spread; the
# merges across file systems and onto an existing file are the most
# sensitive to it: compare the quiet and the loaded table.
set -euo pipefail
. "$(dirname "$0")/common.sh"

CLI=$(find_cli)
WINDOW=$(find_window_bench)
FIRST_PAINT=$(find_first_paint)
MB=${FENDRILL_BENCH_MB:-1024}
RUNS=${FENDRILL_BENCH_RUNS:-7}
MODE=${FENDRILL_BENCH_MODE:-quiet}
case "$MODE" in quiet|loaded|both) ;; *) echo "FENDRILL_BENCH_MODE must be quiet, loaded or both" >&2; exit 2 ;; esac
LOAD_JOBS=${FENDRILL_BENCH_LOAD_JOBS:-$(( ($(nproc) + 1) / 2 ))}
DISK=${FENDRILL_BENCH_DISK:-/var/tmp}
SHM=${FENDRILL_BENCH_SHM:-/dev/shm}
ONLY=${FENDRILL_BENCH_ONLY:-}
TOTAL=$((MB << 20))

fs_type() { stat -f -c %T "$1"; }
[ "$(fs_type "$DISK")" != tmpfs ] || { echo "$DISK is tmpfs; set FENDRILL_BENCH_DISK to a folder on a disk" >&2; exit 2; }
HAVE_SHM=0
[ -d "$SHM" ] && [ "$(fs_type "$SHM")" = tmpfs ] && HAVE_SHM=1

D=$(mktemp -d "$DISK/fendrill-bench.XXXXXX")
S=""
[ "$HAVE_SHM" = 1 ] && S=$(mktemp -d "$SHM/fendrill-bench.XXXXXX")
MOUNTS=()
LOAD_PIDS=()
XVFB_PID=""
cleanup() {
  stop_load
  [ -z "$XVFB_PID" ] || { kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null; } || true
  rm -rf "$D"
  [ -n "$S" ] && rm -rf "$S"
  local m
  for m in "${MOUNTS[@]}"; do umount "$m" 2>/dev/null || true; rm -rf "$m" "$m.img"; done
}
# The loaded run's other work: busy loops on LOAD_JOBS cores, as a parallel
# build keeps them, and one writer that keeps the disk's write-back busy.
start_load() {
  local j
  for j in $(seq "$LOAD_JOBS"); do
    ( trap - EXIT INT TERM; while :; do :; done ) &
    LOAD_PIDS+=($!)
  done
  ( trap - EXIT INT TERM
    while :; do head -c 64M /dev/zero > "$D/load.bin"; sync "$D/load.bin"; rm -f "$D/load.bin"; done ) &
  LOAD_PIDS+=($!)
}
stop_load() {
  local p
  [ "${#LOAD_PIDS[@]}" -gt 0 ] || return 0
  for p in "${LOAD_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${LOAD_PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  LOAD_PIDS=()
  rm -f "$D/load.bin"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

TABLE=""
PEAK_FILE=$D/peak
MEASURE=""

# Runs a command, under GNU time when the case's memory is being measured.
x() {
  if [ -n "$MEASURE" ] && [ -x /usr/bin/time ]; then
    /usr/bin/time -f %M -o "$PEAK_FILE" "$@"
  else
    "$@"
  fi
}

now_ns() { date +%s%N; }
secs() { awk -v n="$1" 'BEGIN { printf "%.6f", n / 1e9 }'; }
stats() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f %.3f %.3f", v[1], m, v[NR] }'; }

# One timed call of a function; its output is discarded. What the case's
# preparation wrote is synced first, outside the time. A function may print
# its own figure on fd 3 (the window's tool does): that is used instead.
timed() {
  local f=$1 start end own
  : > "$D/own"
  sync
  start=$(now_ns)
  "$f" >/dev/null 2>"$D/err" 3>"$D/own" || { echo "failed: $f" >&2; cat "$D/err" >&2; exit 1; }
  end=$(now_ns)
  own=$(cat "$D/own")
  if [ -n "$own" ]; then echo "$own"; else secs $((end - start)); fi
}

# Peak memory of one untimed call, in KiB, or n/a (and - in the loaded run,
# where it says nothing new).
peak() {
  local prep=$1 f=$2
  [ -z "$LOADED" ] || { echo -; return; }
  [ -x /usr/bin/time ] || { echo n/a; return; }
  "$prep"
  rm -f "$PEAK_FILE"
  MEASURE=1 "$f" >/dev/null 2>&1 3>/dev/null || { echo n/a; return; }
  if [ -s "$PEAK_FILE" ]; then tail -1 "$PEAK_FILE"; else echo n/a; fi
}

nothing() { :; }

# pair LABEL GOAL PREP OURS PEER [CHECK]
#   PREP runs untimed before every call (removes outputs, makes inputs);
#   CHECK, when given, must succeed after the first round, where Fendrill
#   runs second and its output is still there (its output compared with the
#   source).
pair() {
  local label=$1 goal=$2 prep=$3 ours=$4 peer=$5 check=${6:-} i ta tb a=() b=() r=()
  if [ -n "$ONLY" ] && ! [[ $label =~ $ONLY ]]; then return; fi
  echo "== $label"
  "$prep"; timed "$peer" >/dev/null
  "$prep"; timed "$ours" >/dev/null
  for i in $(seq "$RUNS"); do
    # Odd rounds: the peer first; even rounds: Fendrill first.
    if (( i % 2 )); then
      "$prep"; tb=$(timed "$peer")
      "$prep"; ta=$(timed "$ours")
      if [ -n "$check" ]; then "$check" || { echo "   outputs differ: $label" >&2; exit 1; }; check=""; fi
    else
      "$prep"; ta=$(timed "$ours")
      "$prep"; tb=$(timed "$peer")
    fi
    a+=("$ta") b+=("$tb") r+=("$(ratio "$ta" "$tb")")
  done
  local sa sb sr pa pb
  sa=($(printf '%s\n' "${a[@]}" | stats))
  sb=($(printf '%s\n' "${b[@]}" | stats))
  sr=($(printf '%s\n' "${r[@]}" | stats))
  pa=$(peak "$prep" "$ours")
  pb=$(peak "$prep" "$peer")
  printf '   fendrill  min %s  median %s  max %s s   peak %s KiB\n' "${sa[@]}" "$pa"
  printf '   peer      min %s  median %s  max %s s   peak %s KiB\n' "${sb[@]}" "$pb"
  echo "   ratios of the rounds: ${r[*]}"
  echo "   median ratio ${sr[1]} (${sr[0]}-${sr[2]})   (goal $goal)"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$label" "${sa[1]}" "${sb[1]}" "${sr[1]}" "${sr[0]}-${sr[2]}" "$goal" "$pa" "$pb" "${NOTE:--}" >> "$TABLE"
}

# Whether any of these labels is selected by FENDRILL_BENCH_ONLY: the big
# sets are made only for the cases that use them.
selected() {
  local l
  [ -z "$ONLY" ] && return 0
  for l; do [[ $l =~ $ONLY ]] && return 0; done
  return 1
}

# A case that cannot run here: it stays in the table, with the reason.
absent() {
  local label=$1 goal=$2 why=$3
  if [ -n "$ONLY" ] && ! [[ $label =~ $ONLY ]]; then return; fi
  echo "== $label: n/a ($why)"
  printf '%s\tn/a\tn/a\tn/a\t-\t%s\t-\t-\t%s\n' "$label" "$goal" "$why" >> "$TABLE"
}

# ---------------------------------------------------------------- the sets
# A piece set of COUNT pieces named as Fendrill names them (TITLE.001 ...
# TITLE.999, then TITLE.1000, TITLE.1001 ... without padding), cut from SRC by
# GNU split: one split per suffix width, each over its own byte range, so
# even 65536 pieces take three processes and no renaming loop.
#   make_set SRC DIR TITLE COUNT
make_set() {
  local src=$1 dir=$2 title=$3 count=$4 size len first last width from
  size=$(stat -c %s "$src")
  len=$(( (size + count - 1) / count ))
  # GNU split's last piece is the remainder: every piece but the last is LEN.
  [ $(( (size + len - 1) / len )) -eq "$count" ] || { echo "cannot cut $size bytes into $count pieces" >&2; exit 1; }
  mkdir -p "$dir"
  for width in 3 4 5 6; do
    first=1
    [ "$width" -eq 3 ] || first=$(( 10 ** (width - 1) ))
    last=$(( 10 ** width - 1 ))
    [ "$first" -le "$count" ] || break
    [ "$last" -le "$count" ] || last=$count
    from=$(( (first - 1) * len ))
    dd if="$src" iflag=skip_bytes,count_bytes skip="$from" count=$(( (last - first + 1) * len )) bs=1M status=none |
      split -b "$len" -a "$width" --numeric-suffixes="$first" - "$dir/$title."
  done
  set_names "$title" "$count" > "$dir.names"
  [ -f "$dir/$title.$count" ] || [ "$count" -lt 1000 ] || { echo "set in $dir is short" >&2; exit 1; }
}

# The piece names of a set, in order; kept beside the set's folder, so that
# nothing but pieces is in it.
set_names() {
  local title=$1 count=$2
  seq -f "$title.%03g" 1 $(( count < 999 ? count : 999 ))
  [ "$count" -lt 1000 ] || seq -f "$title.%g" 1000 "$count"
}

echo "Fendrill benchmark matrix: source ${MB} MiB, $RUNS timed rounds per case after one warm-up, warm cache"
echo "   binary  $CLI"
echo "   window  ${WINDOW:-not built}"
echo "   paint   ${FIRST_PAINT:-not built}"
echo "   disk    $D ($(fs_type "$D"))"
echo "   tmpfs   ${S:-none}"
echo "   machine $(nproc) cores, $(uname -r)"
# Some virtual machines run the kernel's DAMON with a page-out scheme that
# drops cached pages a few seconds after their last use: the "warm" sets of
# the later rounds are then read from the disk again, and the spreads show it.
for k in /sys/kernel/mm/damon/admin/kdamonds/*/state; do
  [ -r "$k" ] && [ "$(cat "$k" 2>/dev/null)" = on ] || continue
  echo "   warning: DAMON is on ($k) and may page out the cache between rounds;"
  echo "            as root, 'echo off > $k' for the run gives steadier figures"
done
# A virtual machine's balloon may hand freed pages back to its host, which
# then has to give them again when the next output is written: whichever side
# of a pair writes into such pages pays for it, at random, in system time.
reported=/sys/module/page_reporting/parameters/reported_kib
reported_kib=$(cat "$reported" 2>/dev/null || echo 0)
if [ "$reported_kib" != 0 ]; then
  echo "   warning: freed pages go back to the host ($reported: $reported_kib KiB so far);"
  echo "            writes into them are slower at random, and the spreads show it"
fi

echo "   mode    $MODE$([ "$MODE" = quiet ] || echo ", loaded: $LOAD_JOBS busy loops and a disk writer")"

SRC=$D/data.bin
head -c "$TOTAL" /dev/urandom > "$SRC"

# The matrix, once; its rows go to TABLE.
matrix() {
# ---------------------------------------------------------------- start-up
# A batch of calls, so that the figure is not the clock's resolution; xargs
# starts them, a parent far lighter to fork than this shell.
STARTS=200
printf -- '--version\n%.0s' $(seq "$STARTS") > "$D/starts"
ours_version() { xargs -n1 -a "$D/starts" "$CLI"; }
split_version() { xargs -n1 -a "$D/starts" split; }
NOTE="$STARTS calls each" pair "start-up: fendrill-cli --version vs split --version" "<= 1.5" nothing ours_version split_version


# ---------------------------------------------------------------- the window's first paint
# The whole process, from its start to its first frame: the window as
# `fendrill` starts it, against an empty Qt window linked to Qt Widgets
# alone. Offscreen, and under Xvfb when it is installed (package xvfb).
# Two rows without a goal show how much of the gap is text as such: the bare
# window with one line of Chinese in Qt's default font against the bare
# window, and the program's window against that one.
if [ -n "$FIRST_PAINT" ]; then
  BARE=$(dirname "$FIRST_PAINT")/fendrill-bare-window
  TEXT=$(dirname "$FIRST_PAINT")/fendrill-text-window
  PAINT_ENV=()
  ours_paint() { x env "${PAINT_ENV[@]}" "$FIRST_PAINT"; }
  bare_paint() { x env "${PAINT_ENV[@]}" "$BARE"; }
  text_paint() { x env "${PAINT_ENV[@]}" "$TEXT"; }
  paint_rows() {  # WHERE
    pair "window's first paint vs a bare Qt window, $1" "<= 1.15" nothing ours_paint bare_paint
    [ -x "$TEXT" ] || return 0
    pair "a bare Qt window with one line of Chinese vs a bare Qt window, $1" "-" nothing text_paint bare_paint
    pair "window's first paint vs a bare Qt window with one line of Chinese, $1" "-" nothing ours_paint text_paint
  }
  PAINT_ENV=(QT_QPA_PLATFORM=offscreen)
  paint_rows offscreen
  if command -v Xvfb >/dev/null && selected "window's first paint vs a bare Qt window, Xvfb" \
       "a bare Qt window with one line of Chinese vs a bare Qt window, Xvfb" \
       "window's first paint vs a bare Qt window with one line of Chinese, Xvfb"; then
    : > "$D/xdisplay"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$D/xdisplay" 2>/dev/null &
    XVFB_PID=$!
    for _ in $(seq 100); do [ -s "$D/xdisplay" ] && break; sleep 0.1; done
    if [ -s "$D/xdisplay" ]; then
      PAINT_ENV=(QT_QPA_PLATFORM=xcb DISPLAY=:$(head -1 "$D/xdisplay"))
      paint_rows Xvfb
    else
      absent "window's first paint vs a bare Qt window, Xvfb" "<= 1.15" "Xvfb did not start"
    fi
    kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; XVFB_PID=""
  fi
else
  absent "window's first paint vs a bare Qt window" "<= 1.15" "fendrill-first-paint not built"
fi

# ---------------------------------------------------------------- split, same file system
split_prep() { rm -rf "$SRC子文件" "$D/gnu"; mkdir -p "$D/gnu"; }
ours_split() { x "$CLI" split --quiet "$SRC" "$PIECE"; }
gnu_split() { x split -b "$GNU_PIECE" -a 3 --numeric-suffixes=1 "$SRC" "$D/gnu/data.bin."; }
split_check() { cmp -s <(cat "$SRC子文件"/data.bin.[0-9]*) "$SRC"; }
PIECE=$(( MB < 1024 ? (MB + 9) / 10 : 100 ))MB GNU_PIECE=${PIECE%B}
pair "split ${MB} MiB into ${PIECE} pieces vs GNU split" "<= 1.0" split_prep ours_split gnu_split split_check
HAS_NO_CHECKSUM=0
"$CLI" split --help 2>&1 | grep -q -- --no-checksum && HAS_NO_CHECKSUM=1

# The same on the tmpfs, where no disk hides the cost of hashing.
if [ -n "$S" ] && selected "tmpfs: split"; then
  TSRC=$S/data.bin
  cp "$SRC" "$TSRC"
  t_split_prep() { rm -rf "$TSRC子文件" "$S/gnu"; mkdir -p "$S/gnu"; }
  t_ours_split() { x "$CLI" split --quiet "$TSRC" "$PIECE"; }
  t_ours_split_nosum() { x "$CLI" split --quiet --no-checksum "$TSRC" "$PIECE"; }
  t_gnu_split() { x split -b "$GNU_PIECE" -a 3 --numeric-suffixes=1 "$TSRC" "$S/gnu/data.bin."; }
  t_split_check() { cmp -s <(cat "$TSRC子文件"/data.bin.[0-9]*) "$TSRC"; }
  pair "tmpfs: split ${MB} MiB into ${PIECE} pieces vs GNU split" "<= 1.0" t_split_prep t_ours_split t_gnu_split t_split_check
  [ "$HAS_NO_CHECKSUM" = 0 ] ||
    pair "tmpfs: split ${MB} MiB into ${PIECE} pieces, --no-checksum vs GNU split" "<= 1.0" t_split_prep t_ours_split_nosum t_gnu_split t_split_check
  rm -rf "$TSRC" "$TSRC子文件" "$S/gnu"
fi

# ---------------------------------------------------------------- merges, same file system and across
# The ten-piece set on the disk, and a copy on the tmpfs.
make_set "$SRC" "$D/s10" data.bin 10
[ -n "$S" ] && { mkdir -p "$S/s10"; cp "$D"/s10/data.bin.* "$S/s10/"; cp "$D/s10.names" "$S/s10.names"; }

MERGE_DIR="" MERGE_OUT=""
merge_prep() { rm -f "$MERGE_OUT"; }
ours_merge() { x "$CLI" merge --quiet --yes -o "$MERGE_OUT" "$MERGE_DIR/data.bin.001"; }
cat_merge() { (cd "$MERGE_DIR" && x xargs -a "$MERGE_DIR.names" cat > "$MERGE_OUT"); }
merge_check() { cmp -s "$MERGE_OUT" "$SRC"; }

merge_case() {  # LABEL GOAL DIR OUT
  MERGE_DIR=$3 MERGE_OUT=$4
  pair "$1" "$2" merge_prep ours_merge cat_merge merge_check
}

merge_case "merge 10 pieces, disk -> disk vs cat" "<= 1.0" "$D/s10" "$D/out.bin"
if [ -n "$S" ]; then
  merge_case "merge 10 pieces, tmpfs -> disk vs cat" "<= 1.05" "$S/s10" "$D/out.bin"
  merge_case "merge 10 pieces, disk -> tmpfs vs cat" "<= 1.05" "$D/s10" "$S/out.bin"
  merge_case "merge 10 pieces, tmpfs -> tmpfs vs cat" "<= 1.0" "$S/s10" "$S/out.bin"
else
  absent "merge 10 pieces, tmpfs -> disk vs cat" "<= 1.05" "no tmpfs at $SHM"
  absent "merge 10 pieces, disk -> tmpfs vs cat" "<= 1.05" "no tmpfs at $SHM"
fi

# Replacing an existing output: Fendrill makes the joined bytes durable
# first, so its peer is cat followed by sync of the file.
replace_prep() { [ -f "$MERGE_OUT" ] || cp "$SRC" "$MERGE_OUT"; }
catsync_merge() { (cd "$MERGE_DIR" && xargs -a "$MERGE_DIR.names" cat > "$MERGE_OUT" && x sync "$MERGE_OUT"); }
MERGE_DIR=$D/s10 MERGE_OUT=$D/out.bin
pair "merge 10 pieces onto an existing file vs cat + sync" "<= 1.0" replace_prep ours_merge catsync_merge merge_check
rm -f "$D/out.bin"

if selected "merge 1000 pieces" "merge 4096 pieces" "merge 65536 pieces" "info on 4096" "info on 65536" \
            "window vs terminal: merge 4096" "window vs terminal: merge 65536"; then
  for n in 1000 4096 65536; do
    make_set "$SRC" "$D/s$n" data.bin "$n"
  done
fi
merge_case "merge 1000 pieces vs cat" "<= 1.15" "$D/s1000" "$D/out.bin"
merge_case "merge 4096 pieces vs cat" "<= 1.15" "$D/s4096" "$D/out.bin"
merge_case "merge 65536 pieces vs cat" "<= 1.15" "$D/s65536" "$D/out.bin"
rm -f "$D/out.bin"

# ---------------------------------------------------------------- info
INFO_DIR=""
ours_info() { x "$CLI" info "$INFO_DIR/data.bin.001"; }
du_info() { x du -sb "$INFO_DIR"; }
INFO_DIR=$D/s4096
pair "info on 4096 pieces vs du -sb" "<= 1.5" nothing ours_info du_info
INFO_DIR=$D/s65536
pair "info on 65536 pieces vs du -sb" "<= 1.5" nothing ours_info du_info

# ---------------------------------------------------------------- the window against the terminal
# The window's figure is the time from the press of the start button (for a
# merge, of the open button as well) to the operation's end, as the window's
# tool measures it on fd 3; the terminal's is the whole command, start-up
# included.
WIN_ARGS=()
window_run() { x env QT_QPA_PLATFORM=offscreen "$WINDOW" "${WIN_ARGS[@]}" >&3; }
if [ -n "$WINDOW" ]; then
  NOTE="fendrill = the window; its peak is the whole Qt program"
  # Fewer than a thousand pieces is the most a split makes: 1051 KB pieces
  # cut 1 GiB into 998.
  WPIECE_KB=$(( TOTAL / 998 / 1024 + 1 ))
  w_split_prep() { rm -rf "$SRC子文件"; }
  w_cli_split() { x "$CLI" split --quiet "$SRC" "${WPIECE}"; }
  WPIECE=${WPIECE_KB}KB WIN_ARGS=(split "$SRC" "$WPIECE_KB" KB)
  pair "window vs terminal: split into $(( TOTAL / (WPIECE_KB * 1024) + 1 )) pieces" "<= 1.1" w_split_prep window_run w_cli_split split_check
  WPIECE_KB=$(( TOTAL / 10 / 1024 + 1 ))
  WPIECE=${WPIECE_KB}KB WIN_ARGS=(split "$SRC" "$WPIECE_KB" KB)
  pair "window vs terminal: split into 10 pieces" "<= 1.1" w_split_prep window_run w_cli_split split_check
  rm -rf "$SRC子文件"
  MERGE_OUT=$D/out.bin
  for n in 4096 65536; do
    MERGE_DIR=$D/s$n WIN_ARGS=(merge "$MERGE_DIR/data.bin.001" "$MERGE_OUT")
    pair "window vs terminal: merge $n pieces" "<= 1.1" merge_prep window_run ours_merge merge_check
  done
  rm -f "$MERGE_OUT"
  NOTE=""
else
  absent "window vs terminal" "<= 1.1" "fendrill-window-bench not built (needs Qt 6 Test)"
fi
rm -rf "$D"/s1000* "$D"/s4096* "$D"/s65536*

# ---------------------------------------------------------------- checksummed split and verified merge
# 64 MiB pieces (a sixteenth of the source when it is smaller than 1 GiB).
CPIECE_MB=$(( MB >= 1024 ? 64 : (MB + 15) / 16 ))
PIECE=${CPIECE_MB}MB GNU_PIECE=${CPIECE_MB}M
CSET=$SRC子文件
split_prep
"$CLI" split --quiet "$SRC" "$PIECE" >/dev/null
HAS_MANIFEST=0
[ -f "$CSET/data.bin.sha256" ] && HAS_MANIFEST=1
if [ "$HAS_MANIFEST" = 1 ]; then
  pair "split into ${CPIECE_MB} MiB pieces with manifest vs GNU split" "<= 1.05" split_prep ours_split gnu_split split_check
  if [ "$HAS_NO_CHECKSUM" = 1 ]; then
    ours_split_nosum() { x "$CLI" split --quiet --no-checksum "$SRC" "$PIECE"; }
    pair "split into ${CPIECE_MB} MiB pieces, --no-checksum vs GNU split" "<= 1.0" split_prep ours_split_nosum gnu_split split_check
  fi
else
  absent "split into ${CPIECE_MB} MiB pieces with manifest vs GNU split" "<= 1.05" "this fendrill-cli writes no manifest"
  pair "split into ${CPIECE_MB} MiB pieces (no manifest) vs GNU split" "<= 1.0" split_prep ours_split gnu_split split_check
fi
# The set stays for the merges: Fendrill's own, manifest or not.
split_prep
"$CLI" split --quiet "$SRC" "$PIECE" >/dev/null
ls "$CSET" | grep -E '^data\.bin\.[0-9]+$' | sort -t. -k3,3n > "$CSET.names"
# What a careful user runs on a set without Fendrill: check, then join.
[ -f "$CSET/data.bin.sha256" ] || (cd "$CSET" && xargs -a "$CSET.names" sha256sum > "$D/own.sha256")
SUMS=$CSET/data.bin.sha256
[ -f "$SUMS" ] || SUMS=$D/own.sha256
sha_cat_merge() { (cd "$CSET" && x sha256sum --quiet -c "$SUMS" && x xargs -a "$CSET.names" cat > "$MERGE_OUT"); }
MERGE_DIR=$CSET MERGE_OUT=$D/out.bin
if [ "$HAS_MANIFEST" = 1 ]; then
  pair "verified merge of ${CPIECE_MB} MiB pieces vs cat" "<= 1.15" merge_prep ours_merge cat_merge merge_check
  pair "verified merge of ${CPIECE_MB} MiB pieces vs sha256sum -c + cat" "<= 1.0" merge_prep ours_merge sha_cat_merge merge_check
  if "$CLI" verify --help >/dev/null 2>&1; then
    ours_verify() { x "$CLI" verify "$CSET/data.bin.001"; }
    sha_verify() { (cd "$CSET" && x sha256sum --quiet -c "$SUMS"); }
    NOTE="goal of the peak: <= 8192 KiB" pair "verify ${CPIECE_MB} MiB pieces vs sha256sum -c" "<= 1.0" nothing ours_verify sha_verify
  fi
else
  absent "verified merge of ${CPIECE_MB} MiB pieces vs cat" "<= 1.15" "this fendrill-cli writes no manifest"
  NOTE="no manifest: merge unverified" pair "merge (unverified) of ${CPIECE_MB} MiB pieces vs sha256sum -c + cat" "n/a" merge_prep ours_merge sha_cat_merge merge_check
fi
rm -rf "$CSET" "$CSET.names" "$D/out.bin" "$D/gnu"

# ---------------------------------------------------------------- XFS and btrfs
# File systems that share blocks: a copy in the kernel at block-aligned
# offsets shares the source's blocks instead of writing them, for Fendrill
# and for its peers alike. The ten-piece set of GNU split (pieces of a tenth,
# not block-aligned) cannot share; a set Fendrill cut in whole megabytes can.
shared_blocks_fs() {  # LABEL MKFS PACKAGE
  local label=$1 mkfs=$2 package=$3 reason="" mnt
  if [ "$(id -u)" -ne 0 ]; then reason="not root"
  elif ! command -v "$mkfs" >/dev/null; then reason="no $mkfs (package $package)"
  elif ! [ -e /dev/loop-control ]; then reason="no loop device"
  fi
  if [ -z "$reason" ] && selected "$label: split into pieces vs GNU split" "$label: merge 10 pieces vs cat" \
                                 "$label: merge pieces without a checksum file vs cat"; then
    mnt=$D.$mkfs
    mkdir -p "$mnt"
    truncate -s $(( 3 * TOTAL + (1024 << 20) )) "$mnt.img"
    if "$mkfs" -q "$mnt.img" >/dev/null 2>&1 && mount -o loop "$mnt.img" "$mnt"; then
      MOUNTS+=("$mnt")
      cp "$SRC" "$mnt/data.bin"
      XMNT=$mnt XSRC=$mnt/data.bin
      x_split_prep() { rm -rf "$XSRC子文件" "$XMNT/gnu"; mkdir -p "$XMNT/gnu"; }
      x_ours_split() { x "$CLI" split --quiet "$XSRC" "$PIECE"; }
      x_ours_split_nosum() { x "$CLI" split --quiet --no-checksum "$XSRC" "$PIECE"; }
      x_gnu_split() { x split -b "$GNU_PIECE" -a 3 --numeric-suffixes=1 "$XSRC" "$XMNT/gnu/data.bin."; }
      x_split_check() { cmp -s <(cat "$XSRC子文件"/data.bin.[0-9]*) "$XSRC"; }
      PIECE=$(( MB < 1024 ? (MB + 9) / 10 : 100 ))MB GNU_PIECE=${PIECE%B}
      NOTE="the checksum reads every byte, where the pieces share blocks" \
        pair "$label: split into ${PIECE} pieces vs GNU split" "<= 1.0" x_split_prep x_ours_split x_gnu_split x_split_check
      [ "$HAS_NO_CHECKSUM" = 0 ] ||
        pair "$label: split into ${PIECE} pieces, --no-checksum vs GNU split" "<= 1.0" x_split_prep x_ours_split_nosum x_gnu_split x_split_check
      rm -rf "$XMNT/gnu" "$XSRC子文件"
      make_set "$XSRC" "$XMNT/s10" data.bin 10
      merge_case "$label: merge 10 pieces vs cat" "<= 1.1" "$XMNT/s10" "$XMNT/out.bin"
      rm -rf "$XMNT/s10" "$XMNT/s10.names" "$XMNT/out.bin"
      # Fendrill's own set without a checksum file, whole megabytes a piece.
      "$CLI" split --quiet --no-checksum "$XSRC" "$PIECE" >/dev/null
      mv "$XSRC子文件" "$XMNT/own"
      ls "$XMNT/own" | grep -E '^data\.bin\.[0-9]+$' | sort -t. -k3,3n > "$XMNT/own.names"
      merge_case "$label: merge ${PIECE} pieces without a checksum file vs cat" "<= 1.1" "$XMNT/own" "$XMNT/out.bin"
      umount "$mnt" 2>/dev/null || true
      unset 'MOUNTS[-1]'
    else
      reason="the image could not be made or mounted"
    fi
    rm -rf "$mnt" "$mnt.img"
  fi
  [ -z "$reason" ] || absent "$label image" "<= 1.0" "$reason"
}
shared_blocks_fs XFS mkfs.xfs xfsprogs
shared_blocks_fs btrfs mkfs.btrfs btrfs-progs
}

# ---------------------------------------------------------------- the tables
print_table() {  # FILE TITLE
  echo
  echo "$2: median times in seconds (warm cache, $RUNS rounds, source ${MB} MiB);"
  echo "ratio = Fendrill / peer in the same round: the median of the rounds' ratios, and their spread"
  {
    printf 'case\tfendrill s\tpeer s\tratio\tspread\tgoal\tpeak KiB\tpeer peak\tnote\n'
    cat "$1"
  } | column -t -s $'\t'
}

LOADED=""
if [ "$MODE" != loaded ]; then
  echo
  echo "---- the quiet run"
  TABLE=$D/table.quiet; : > "$TABLE"
  matrix
fi
if [ "$MODE" != quiet ]; then
  echo
  echo "---- the loaded run: $LOAD_JOBS busy loops and a disk writer"
  TABLE=$D/table.loaded; : > "$TABLE"
  LOADED=1
  start_load
  matrix
  stop_load
fi
[ "$MODE" = loaded ] || print_table "$D/table.quiet" "Quiet machine"
[ "$MODE" = quiet ] || print_table "$D/table.loaded" "Loaded machine ($LOAD_JOBS busy loops and a disk writer)"
