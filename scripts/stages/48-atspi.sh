#!/usr/bin/env bash
# The station window through AT-SPI, as assistive technology reads and drives it:
# korl-station-demo on an X server of its own, in a D-Bus session of its own (the accessibility
# bus is started on demand by at-spi2-core), with Qt's bridge switched on; then
# tests/station/atspi_station.py finds the window by its name, reads its controls, fills the
# start form, presses "Начать", plugs a simulated unit from the demo's panel and reads its result.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh
export CCACHE_BASEDIR="$PWD"
start=$SECONDS

KORL_BUILD_TARGETS="korl-station-demo" scripts/build.sh
tmp=$(mktemp -d /tmp/korl-atspi.XXXXXX)
KORL_XVFB_PID=
cleanup() {
  [ -n "$KORL_XVFB_PID" ] && kill "$KORL_XVFB_PID" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
korl_start_xvfb "$tmp"
# The session's daemon may not raise its file limit in a container: that note is no failure.
timeout 120 dbus-run-session -- /usr/bin/python3 tests/station/atspi_station.py \
  "$PWD/build/src/station/demo/korl-station-demo" 2> >(grep -v "Failed to set fd limit" >&2)
echo "48-atspi: passed in $((SECONDS - start)) s"
