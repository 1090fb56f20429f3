#!/usr/bin/env bash
# Configures and builds the project (Release) in build/. Extra arguments go to CMake.
# KORL_BUILD_DIR names another build folder (the sanitizer stages use their own);
# KORL_BUILD_TARGETS, a space-separated list, builds only those targets;
# KORL_GENERATOR names CMake's generator (Ninja unless set; an existing folder keeps its own).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
dir=${KORL_BUILD_DIR:-build}
korl_ccache_launcher
cmake -S . -B "$dir" -G "${KORL_GENERATOR:-Ninja}" -DCMAKE_BUILD_TYPE=Release "${KORL_LAUNCHER[@]}" "$@" >/dev/null
targets=()
[ -n "${KORL_BUILD_TARGETS:-}" ] && targets=(--target ${KORL_BUILD_TARGETS})
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
