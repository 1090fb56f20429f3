#!/usr/bin/env bash
# Sets up, builds and runs every test stage. With --quick: only the normal build and its suites
# (the development loop). Each stage prints one line with its wall time.
#   scripts/test.sh [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
[ "${1:-}" = "--quick" ] && quick=1

scripts/setup.sh --test
export QT_QPA_PLATFORM=offscreen
export CCACHE_BASEDIR="$PWD"

stage() {
  local name=$1
  shift
  local start=$SECONDS
  echo "=== stage $name"
  "$@"
  echo "=== stage $name: passed in $((SECONDS - start)) s"
}

stage build scripts/build.sh
stage suites ctest --test-dir build --output-on-failure --timeout 600
[ $quick -eq 1 ] && exit 0

# The longer stages, each in a script of its own under scripts/stages/, run in name order.
for s in scripts/stages/*.sh; do
  [ -e "$s" ] || continue
  stage "$(basename "$s" .sh)" "$s"
done
