#!/usr/bin/env bash
# Fails, naming each file and line, when a tracked C++ source differs from what clang-format-14
# makes of it with the repository's .clang-format. Mend with: clang-format-14 -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format-14 >/dev/null ||
  { echo "check-format: clang-format-14 missing (scripts/setup.sh --test installs it)" >&2; exit 1; }
# One version only: another clang-format lays out some constructs differently.
git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r clang-format-14 --dry-run --Werror
# The README is read in terminals and side by side with code: no line over 120 characters outside
# its code blocks (a table too wide for that is better a list). Characters, not bytes: UTF-8.
(
  export LC_ALL=C.UTF-8
  n=0 code=0 bad=0
  while IFS= read -r line || [ -n "$line" ]; do
    n=$((n + 1))
    trimmed=${line#"${line%%[! ]*}"}
    if [[ $trimmed == '```'* ]]; then
      code=$((1 - code))
    elif ((!code && ${#line} > 120)); then
      echo "README.md:$n: ${#line} characters, more than 120" >&2
      bad=1
    fi
  done <README.md
  exit $bad
)
