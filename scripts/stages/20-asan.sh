#!/usr/bin/env bash
# Every suite again in an AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan).
# Any report fails its suite: UBSan stops at the first finding, LeakSanitizer fails at exit.
set -euo pipefail
cd "$(dirname "$0")/../.."
export QT_QPA_PLATFORM=offscreen
export CCACHE_BASEDIR="$PWD"
# The picture tools run during the build; their leaks at exit are no finding of the suites.
# Suites run several times slower here: 900 s each (the property, not ctest's --timeout, counts).
ASAN_OPTIONS=detect_leaks=0 KORL_BUILD_DIR=build-asan scripts/build.sh \
  -DKORL_SANITIZE_ADDRESS=ON -DKORL_BUILD_BENCH=OFF -DKORL_TEST_TIMEOUT=900
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/stages/lsan.supp:print_suppressions=0
# Each suite keeps its simulated modules and locks to itself, so two run at once.
ctest --test-dir build-asan --output-on-failure -j2
