#!/usr/bin/env bash
# Sets up, builds and runs every test stage. With --quick: only the format check, the normal build
# and its suites (the development loop). Each stage prints one line with its wall time.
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

stage format scripts/check-format.sh
stage build scripts/build.sh
# Each suite's time limit is its TIMEOUT property (tests/CMakeLists.txt), which --timeout cannot
# override.
# Each suite keeps its simulated modules and locks to itself, so two run at once.
stage suites ctest --test-dir build --output-on-failure -j2
[ $quick -eq 1 ] && exit 0

# The longer stages, each in a script of its own under scripts/stages/, run in name order.
for s in scripts/stages/*.sh; do
  [ -e "$s" ] || continue
  stage "$(basename "$s" .sh)" "$s"
done
