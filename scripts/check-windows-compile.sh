#!/usr/bin/env bash
# Compiles the Windows-only HID files that need no Qt with the MinGW-w64 cross compiler
# (compile only: the Windows libraries are not here to link against). Prints one line.
set -euo pipefail
cd "$(dirname "$0")/.."

cxx=x86_64-w64-mingw32-g++
if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "check-windows-compile: skipped ($cxx not installed)"
  exit 0
fi

files=(
  src/device/hid/ReportLengths_win.cpp
  src/device/hid/InstanceId_win.cpp
  src/device/hid/SystemError_win.cpp
  src/device/hid/ReportDescriptor.cpp
  src/link/LockFile_win.cpp
  src/cli/ConsoleEncoding_win.cpp
)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for f in "${files[@]}"; do
  if ! "$cxx" -std=c++17 -Wall -Wextra -Werror -c "$f" -o "$out/$(basename "$f").o"; then
    echo "check-windows-compile: FAILED on $f"
    exit 1
  fi
done
# The program's version resource.
if ! x86_64-w64-mingw32-windres src/app/korl-configurator.rc -O coff -o "$out/version.o"; then
  echo "check-windows-compile: FAILED on src/app/korl-configurator.rc"
  exit 1
fi
echo "check-windows-compile: ${#files[@]} files and the version resource compiled for Windows"
