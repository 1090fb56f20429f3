#!/usr/bin/env bash
# The suites whose code crosses threads, those labelled tsan in their tests/<area>/CMakeLists.txt,
# in a ThreadSanitizer build (build-tsan). Options per suite: tests/CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")/../.."
export QT_QPA_PLATFORM=offscreen
export CCACHE_BASEDIR="$PWD"
# Only those suites (korl-tsan-suites, with what they run, such as the demo program); 900 s each,
# as they run several times slower here.
KORL_BUILD_TARGETS=korl-tsan-suites KORL_BUILD_DIR=build-tsan scripts/build.sh \
  -DKORL_SANITIZE_THREAD=ON -DKORL_BUILD_BENCH=OFF -DKORL_TEST_TIMEOUT=900
ctest --test-dir build-tsan --output-on-failure --no-tests=error -L '^tsan$'
