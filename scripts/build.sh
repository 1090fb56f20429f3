#!/usr/bin/env bash
# Configures and builds the project (Release) in build/. Extra arguments go to CMake.
# KORL_BUILD_DIR names another build folder (the sanitizer stages use their own);
# KORL_BUILD_TARGETS, a space-separated list, builds only those targets.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${KORL_BUILD_DIR:-build}
launcher=()
# ccache, where the test set-up installed it, makes rebuilds of the several build folders cheap.
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@" >/dev/null
targets=()
[ -n "${KORL_BUILD_TARGETS:-}" ] && targets=(--target ${KORL_BUILD_TARGETS})
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
