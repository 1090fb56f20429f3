#!/usr/bin/env bash
# Compiles the Qt-free Windows files and the version resource with the MinGW-w64 cross compiler.
exec "$(dirname "$0")/../check-windows-compile.sh"
