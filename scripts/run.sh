#!/usr/bin/env bash
# Sets up, builds and starts the demo: the program over a simulated module, no hardware needed.
# Arguments go to the demo (--trace, the debug words).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/src/app/demo/korl-configurator-demo "$@"
