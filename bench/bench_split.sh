#!/bin/bash
# The split cases of the benchmark matrix alone: fendrill-cli against GNU
# split, and the window against fendrill-cli, paired round by round.
#   bench/bench_split.sh [runs] [work folder on a disk]
# The rest of the environment is run-all.sh's (see its header).
set -euo pipefail
[ $# -lt 1 ] || export FENDRILL_BENCH_RUNS=$1
[ $# -lt 2 ] || export FENDRILL_BENCH_DISK=$2
export FENDRILL_BENCH_ONLY='split'
exec "$(dirname "$0")/run-all.sh"
