#!/usr/bin/env bash
# Fails, naming each file and line, when a tracked C++ source differs from what clang-format-14
# makes of it with the repository's .clang-format. Mend with: clang-format-14 -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format-14 >/dev/null ||
  { echo "check-format: clang-format-14 missing (scripts/setup.sh --test installs it)" >&2; exit 1; }
# One version only: another clang-format lays out some constructs differently.
git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r clang-format-14 --dry-run --Werror
