# Shared by the install tests: a scratch folder removed on exit, and checks
# that name what went wrong.
set -u
fails=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; fails=$((fails + 1)); }
have() { command -v "$1" >/dev/null 2>&1; }
finish() { [ "$fails" -eq 0 ] && { echo "all checks passed"; exit 0; }; echo "$fails check(s) failed" >&2; exit 1; }
