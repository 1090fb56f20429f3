#!/usr/bin/env bash
# The Windows programs: cross-built with -Wall -Wextra (warnings fail the stage) and packed, then
# run under Wine on Xvfb: the number-text suite, the demo through the demo process suite's own
# checks, and the program's window (title, disconnected state, closed by the window manager's
# close, exit code 0, one warning for the HID layer that cannot start under Wine).
# Skipped with a message when the Windows kits are absent. KORL_SHOTS_DIR, when set, receives
# screenshots of both programs.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
start=$SECONDS
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
fail() {
  echo "windows: FAILED: $*" >&2
  exit 1
}

# 1. Build and pack; a warning anywhere in our code fails the stage.
log=$(mktemp)
set +e
scripts/build-windows.sh --zip tst_numbertext >"$log" 2>&1
code=$?
set -e
if [ $code -eq 2 ]; then
  cat "$log"
  echo "windows: skipped (no Windows kits)"
  rm -f "$log"
  exit 0
fi
[ $code -eq 0 ] || { cat "$log"; fail "Windows build"; }
if grep -q "warning:" "$log"; then
  grep -B2 -A4 "warning:" "$log"
  fail "compiler warnings in the Windows build"
fi
tail -1 "$log"
rm -f "$log"
echo "windows: built in $((SECONDS - start)) s"
version=$(sed -n 's/^project(korl-configurator VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
app=$root/build-windows/zip/korl-configurator-$version-win64
kitbin=$root/build-windows/kits/qt6-mingw/bin
[ -n "${KORL_QT_MINGW:-}" ] && kitbin=$KORL_QT_MINGW/bin

# 2. Wine on a display of our own, in a prefix of our own.
tmp=$(mktemp -d)
xvfb_pid=
cleanup() {
  WINEPREFIX=$tmp/prefix "$wineserver" -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$tmp/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(cat "$tmp/display")
export WINEPREFIX=$tmp/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Qt's variables reach the program only with Wine's prefix.
export WINEQT_FORCE_STDERR_LOGGING=1
# One wineserver for every run below, started knowing the display, kept until the end.
mkdir -p "$WINEPREFIX"
"$wineserver" -p
"$wine" wineboot --init >/dev/null 2>&1
echo "windows: Wine ready after $((SECONDS - start)) s"

# 3. The number-text suite: the decimal separator, the general format, the 80-bit quotient.
WINEPATH="Z:${kitbin//\//\\}" "$wine" "$root/build-windows/bin/tst_numbertext.exe" -o -,txt \
  >"$tmp/numbertext.txt" 2>&1 || {
  grep -A2 "FAIL" "$tmp/numbertext.txt"
  fail "number-text suite under Wine"
}
echo "windows: tst_numbertext.exe: $(grep '^Totals' "$tmp/numbertext.txt")"

# korlctl's checks that need no module, run from the zip: its version, its help, and "no module
# attached" (hidapi finds nothing under Wine), exit code 3.
"$wine" "$app/korlctl.exe" --version >"$tmp/ctl.out" 2>&1 || fail "korlctl.exe --version"
grep -qF "$version" "$tmp/ctl.out" || fail "korlctl.exe --version does not print $version"
"$wine" "$app/korlctl.exe" --help >"$tmp/ctl.out" 2>&1 || fail "korlctl.exe --help"
grep -q "list" "$tmp/ctl.out" || fail "korlctl.exe --help names no commands"
status=0
"$wine" "$app/korlctl.exe" list >"$tmp/ctl.out" 2>&1 || status=$?
[ "$status" -eq 3 ] || fail "korlctl.exe list with no module ended with $status, not 3"
echo "windows: korlctl.exe: --version, --help, list with no module (exit 3)"

# 4. The program (its first window also warms Wine up for the demo's timed checks): its window, the disconnected state, closed from outside, exit code 0.
(cd "$app" && "$wine" korl-configurator.exe >"$tmp/main.out" 2>"$tmp/main.err"
  echo $? >"$tmp/main.code") &
title="КОРЛ конфигуратор (для ВАРД)"
window=
for _ in $(seq 120); do
  window=$(xdotool search --onlyvisible --name "^КОРЛ конфигуратор" 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.5
done
[ -n "$window" ] || fail "no window of korl-configurator.exe"
shown=$(xprop -id "$window" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p')
[ "$shown" = "$title" ] || fail "window title \"$shown\""
sleep 3 # the first paint of a fresh wineserver
import -window "$window" "$tmp/main.png"
[ -n "${KORL_SHOTS_DIR:-}" ] && cp "$tmp/main.png" "$KORL_SHOTS_DIR/program-wine.png"
# Disconnected: the connection indicator (its left part, clear of the text) in the "off" colour.
colours=$(convert "$tmp/main.png" -crop 10x30+418+24 +repage -format %c histogram:info:-)
echo "$colours" | grep -qx '\s*300: (255,187,187) #FFBBBB srgb(255,187,187)' ||
  fail "connection indicator not in the disconnected colour: $colours"
# The window manager's close (Alt+F4 on the focused window).
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+F4
for _ in $(seq 40); do [ -s "$tmp/main.code" ] && break; sleep 0.5; done
[ -s "$tmp/main.code" ] || fail "korl-configurator.exe still running after its window was closed"
[ "$(cat "$tmp/main.code")" = 0 ] || fail "korl-configurator.exe exit code $(cat "$tmp/main.code")"
warnings=$(grep -c "HID layer unavailable" "$tmp/main.err" || true)
[ "$warnings" = 1 ] || { cat "$tmp/main.err"; fail "$warnings HID warnings, not one"; }
echo "windows: korl-configurator.exe: title, disconnected state, closed with exit code 0"
# 5. The demo, driven through its console by the demo process suite of the Linux build.
suite=$root/build/tests/demo/tst_demoprocess
[ -x "$suite" ] || fail "$suite missing (the normal build comes first)"
cat >"$tmp/demo.sh" <<EOF
#!/bin/sh
exec "$wine" "$app/korl-configurator-demo.exe" "\$@"
EOF
chmod +x "$tmp/demo.sh"
if [ -n "${KORL_SHOTS_DIR:-}" ]; then
  mkdir -p "$KORL_SHOTS_DIR"
  (sleep 6 && import -window root "$KORL_SHOTS_DIR/demo-wine.png") &
  shot_pid=$!
fi
KORL_DEMO_PROGRAM=$tmp/demo.sh KORL_DEMO_UNDER_WINE=1 QT_QPA_PLATFORM=offscreen "$suite" -o "$tmp/demo.txt",txt ||
  { cat "$tmp/demo.txt"; fail "demo under Wine"; }
echo "windows: demo process suite: $(grep '^Totals' "$tmp/demo.txt")"
[ -n "${shot_pid:-}" ] && wait "$shot_pid"

echo "windows: passed in $((SECONDS - start)) s"
