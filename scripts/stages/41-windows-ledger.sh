#!/usr/bin/env bash
# The ledger across systems: a ledger written on Linux (by the simulated korlctl of the normal
# build: a batch, a setting and a calibration, with Cyrillic names and a cell a spreadsheet would
# run) is listed as CSV by the Windows korlctl.exe under Wine and by the Linux build; the two
# outputs must be the same bytes. Needs the normal build (korlctl-sim) and the Windows zip
# (scripts/build-windows.sh --zip, which 40-windows.sh makes); skipped with a message when the
# Windows kits are absent.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh
root=$PWD
fail() {
  echo "windows-ledger: FAILED: $*" >&2
  exit 1
}

sim=$root/build/tests/korlctl/korlctl-sim
[ -x "$sim" ] || fail "$sim missing (the normal build comes first)"
version=$(korl_version)
app=$root/build-windows/zip/korl-configurator-$version-win64
if [ ! -x "$app/korlctl.exe" ]; then
  set +e
  scripts/build-windows.sh --zip >/dev/null
  code=$?
  set -e
  if [ $code -eq 2 ]; then
    echo "windows-ledger: skipped (no Windows kits)"
    exit 0
  fi
  [ $code -eq 0 ] || fail "Windows build"
fi

tmp=$(mktemp -d)
cleanup() {
  korl_wine_stop "$tmp/prefix"
  rm -rf "$tmp"
}
trap cleanup EXIT

# 1. A ledger made on Linux.
ledger=$tmp/ledger.sqlite
cat >"$tmp/line.json" <<'JSON'
{"format": "korl-profile", "version": 1,
 "settings": {"speed": 19200, "address": 9, "run": "01:00:00", "sleep": "00:05:00",
              "sleep-mode": "modbus", "threshold": 11000},
 "wake": {"relay": true, "24v": false, "rs232": false, "lamp": true}}
JSON
export KORL_SIM_MODULES="serial=W1;serial=W2,ignore=33"
common=(--ledger "$ledger" --station "Линия 2" --operator "=Иванов")
status=0
"$sim" profile apply "$tmp/line.json" --all "${common[@]}" >/dev/null 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "profile apply --all on Linux ended with $status, not 1"
"$sim" set address=12 -m W1 "${common[@]}" >/dev/null || fail "set on Linux"
"$sim" calibrate coef 1234 --current-max 75,5 -m W1 "${common[@]}" >/dev/null ||
  fail "calibrate on Linux"
"$sim" ledger --csv --ledger "$ledger" >"$tmp/linux.csv" || fail "ledger --csv on Linux"
rows=$(($(grep -c $'\r$' "$tmp/linux.csv") - 1))
[ "$rows" -eq 4 ] || fail "$rows rows on Linux, not 4"

# 2. The same ledger listed by korlctl.exe under Wine, in a prefix of our own.
korl_wine_start "$tmp/prefix"
"$KORL_WINE" "$app/korlctl.exe" ledger --csv --ledger "Z:${ledger//\//\\}" >"$tmp/windows.csv" \
  2>"$tmp/windows.err" || { cat "$tmp/windows.err"; fail "korlctl.exe ledger --csv"; }
cmp "$tmp/linux.csv" "$tmp/windows.csv" || {
  diff <(cat -A "$tmp/linux.csv") <(cat -A "$tmp/windows.csv") | head -20
  fail "korlctl.exe lists other rows or bytes than Linux"
}
echo "windows-ledger: korlctl.exe ledger --csv: the $rows rows made on Linux, byte for byte"
