#!/bin/bash
# The merges of ten pieces from the benchmark matrix alone: fendrill-cli
# against cat on one file system and across, and onto an existing file
# against cat followed by sync, paired round by round.
#   bench/bench_merge.sh [BUILD_DIR] [RUNS]
# The rest of the environment is run-all.sh's (see its header).
set -euo pipefail
[ $# -lt 1 ] || export FENDRILL_CLI=$1/cli/fendrill-cli
[ $# -lt 2 ] || export FENDRILL_BENCH_RUNS=$2
export FENDRILL_BENCH_ONLY='^merge 10 pieces'
exec "$(dirname "$0")/run-all.sh"
