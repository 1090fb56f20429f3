#!/usr/bin/env bash
# korl-service and its Python client: the wheel built offline from python/ and installed into a
# throw-away folder, then the client's suite (the calls, a logger beside a client that changes
# the module, hostile clients, korlctl through the service against korlctl direct) against
# `korl-service --simulated 3`.
set -euo pipefail
cd "$(dirname "$0")/../.."
export CCACHE_BASEDIR="$PWD"

KORL_BUILD_TARGETS="korl-service korlctl-sim" scripts/build.sh
# Debian's interpreter, with Debian's pytest and setuptools.
py=/usr/bin/python3

tmp=$(mktemp -d /tmp/korl-python.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
# The copy keeps the build's files out of the source tree.
cp -r python "$tmp/src"
"$py" -m pip wheel --no-deps --no-build-isolation --no-index -q -w "$tmp/wheel" "$tmp/src" >/dev/null
"$py" -m pip install --no-deps --no-index -q --root-user-action=ignore --target "$tmp/site" "$tmp"/wheel/korl-*.whl
echo "47-service: $(basename "$tmp"/wheel/korl-*.whl) built and installed"
# The suite imports the installed package, not the sources beside it.
KORL_SERVICE_BIN="$PWD/build/src/service/korl-service" \
  KORLCTL_SIM_BIN="$PWD/build/tests/korlctl/korlctl-sim" PYTHONPATH="$tmp/site" \
  "$py" -m pytest -q -p no:cacheprovider "$tmp/src/tests"
