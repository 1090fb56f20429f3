#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (ASan+UBSan, its own build folder, only the
# targets and the libraries they need) and runs each for a bounded time from its checked-in seeds.
# Fails on any crash, leak, sanitizer report or time-out; prints each target's run count.
#   KORL_FUZZ_SECONDS   seconds per target (30)
#   KORL_FUZZ_BUILD_DIR build folder (build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh
seconds=${KORL_FUZZ_SECONDS:-30}
dir=${KORL_FUZZ_BUILD_DIR:-build-fuzz}
export QT_QPA_PLATFORM=offscreen
export CCACHE_BASEDIR="$PWD"

korl_ccache_launcher
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 "${KORL_LAUNCHER[@]}" \
  -DKORL_BUILD_FUZZ=ON -DKORL_BUILD_TESTS=OFF -DKORL_BUILD_BENCH=OFF >/dev/null
# The picture tools run during the build; their leaks at exit are no finding of the fuzzers.
ASAN_OPTIONS=detect_leaks=0 cmake --build "$dir" -j"$(nproc)" --target fuzzers

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/stages/lsan.supp:print_suppressions=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
printf '%-24s %12s %10s\n' target runs result
while read -r target; do
  [ -n "$target" ] || continue
  # New inputs go to a scratch copy: the checked-in seeds stay as they are.
  mkdir -p "$work/$target"
  cp fuzz/corpus/"$target"/* "$work/$target"/ 2>/dev/null || true
  log="$work/$target.log"
  if "$dir/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/$target-" "$work/$target" >"$log" 2>&1; then
    result=ok
  else
    result=FAILED
    failed=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  printf '%-24s %12s %10s\n' "$target" "${runs:-?}" "$result"
  if [ $result = FAILED ]; then
    tail -n 60 "$log"
    for a in "$work/$target"-*; do [ -e "$a" ] && { echo "input: $a"; od -An -tx1 "$a" | head -20; }; done
  fi
done <"$dir/fuzz/fuzzers.txt"
exit $failed
