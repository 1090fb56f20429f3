#!/usr/bin/env bash
# The Windows programs: cross-built with -Wall -Wextra (warnings fail the stage), packed as zip
# and installer and signed with a throw-away certificate (each signature verified), then run
# under Wine on Xvfb: the number-text suite, the room for every text of the windows at four
# display scales, the record that names a module's holder, korlctl's doctor with no module, the
# demo through the demo process suite's own checks, the demo's readings chart (opened with
# Ctrl+G and drawn), the station demo (a run started with Enter and a simulated unit that
# passes), and the program's window (title, disconnected state, closed by the window manager's
# close, exit code 0, one warning for the HID layer that cannot start under Wine). Then the
# installer: an upgrade over an older version, a repair, the installed program and korlctl, and
# the uninstall, which leaves no file, shortcut, registry key or PATH entry behind.
# Skipped with a message when the Windows kits are absent. KORL_SHOTS_DIR, when set, receives
# screenshots of both programs and of the demo's chart.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh
root=$PWD
start=$SECONDS
fail() {
  echo "windows: FAILED: $*" >&2
  exit 1
}
tmp=$(mktemp -d)
KORL_XVFB_PID=
cleanup() {
  korl_wine_stop "$tmp/prefix"
  [ -n "$KORL_XVFB_PID" ] && kill "$KORL_XVFB_PID" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# 1. A throw-away self-signed code-signing certificate; its password only in a private file.
(
  umask 077
  mkdir "$tmp/sign"
  openssl rand -hex 24 >"$tmp/sign/password"
  openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=KORL test signing" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -keyout "$tmp/sign/key.pem" -out "$tmp/sign/cert.pem" 2>/dev/null
  openssl pkcs12 -export -inkey "$tmp/sign/key.pem" -in "$tmp/sign/cert.pem" \
    -passout "file:$tmp/sign/password" -out "$tmp/sign/test.p12"
  rm "$tmp/sign/key.pem"
) || fail "test certificate"
export KORL_SIGN_PFX=$tmp/sign/test.p12 KORL_SIGN_PASSWORD_FILE=$tmp/sign/password
unset KORL_SIGN_PASSWORD KORL_SIGN_TIMESTAMP_URL

# 2. Build, pack and sign; a warning anywhere in our code fails the stage.
log=$tmp/build.log
set +e
scripts/build-windows.sh --zip --installer tst_numbertext tst_textroom tst_holderrecord >"$log" 2>&1
code=$?
set -e
if [ $code -eq 2 ]; then
  cat "$log"
  echo "windows: skipped (no Windows kits)"
  exit 0
fi
[ $code -eq 0 ] || { cat "$log"; fail "Windows build"; }
if grep -q "warning:" "$log"; then
  grep -B2 -A4 "warning:" "$log"
  fail "compiler warnings in the Windows build"
fi
grep '^build-windows: ' "$log"
echo "windows: built in $((SECONDS - start)) s (signed with a throw-away test certificate: not for release)"
version=$(korl_version)
app=$root/build-windows/zip/korl-configurator-$version-win64
setup=$root/build-windows/korl-configurator-$version-setup.exe
kitbin=$root/build-windows/kits/qt6-mingw/bin
[ -n "${KORL_QT_MINGW:-}" ] && kitbin=$KORL_QT_MINGW/bin

verify() { # <file>...: each carries a valid signature by the test certificate
  local f
  for f in "$@"; do
    osslsigncode verify -CAfile "$tmp/sign/cert.pem" -in "$f" >"$tmp/verify.txt" 2>&1 ||
      { cat "$tmp/verify.txt"; fail "signature of $f"; }
  done
}
mapfile -t shipped < <(find "$app" -type f \( -name '*.exe' -o -name '*.dll' \) | sort)
verify "${shipped[@]}" "$setup"
echo "windows: signatures verified: ${#shipped[@]} programs and libraries, the installer:" \
  "$(grep -E 'Subject:|Signature verification' "$tmp/verify.txt" | tr -s ' \t' ' ' | awk '!seen[$0]++' | paste -sd ';')"

# 3. Wine on a display of our own, in a prefix of our own; no menu entries made in our home.
korl_start_xvfb "$tmp" || fail "Xvfb did not start"
# Qt's variables reach the program only with Wine's prefix.
export WINEQT_FORCE_STDERR_LOGGING=1
korl_wine_start "$tmp/prefix"
echo "windows: Wine ready after $((SECONDS - start)) s"

# 4. The number-text suite: the decimal separator, the general format, the 80-bit quotient.
WINEPATH="Z:${kitbin//\//\\}" "$KORL_WINE" "$root/build-windows/bin/tst_numbertext.exe" -o -,txt \
  >"$tmp/numbertext.txt" 2>&1 || {
  grep -A2 "FAIL" "$tmp/numbertext.txt"
  fail "number-text suite under Wine"
}
echo "windows: tst_numbertext.exe: $(grep '^Totals' "$tmp/numbertext.txt")"

# Room for every text of the windows, in the prefix's Tahoma, at each display scale. The report
# goes to a file (Qt Test writes it in Wine's code page, so Russian texts may read as "?"; the
# control names and widths are what it is for).
for scale in 100 125 150 200; do
  report=$tmp/textroom-$scale.txt
  WINEPATH="Z:${kitbin//\//\\}" "$KORL_WINE" "$root/build-windows/bin/tst_textroom.exe" -scale "$scale" \
    -o "Z:${report//\//\\},txt" >/dev/null 2>&1 || {
    tr -d '\r' <"$report" | grep -E -A8 "FAIL|QINFO"
    fail "texts cut at $scale % under Wine"
  }
done
echo "windows: tst_textroom.exe: every text has room at 100, 125, 150 and 200 %"

# A program holding a module's lock is named by another through the record beside the lock.
report=$tmp/holderrecord.txt
WINEPATH="Z:${kitbin//\//\\}" "$KORL_WINE" "$root/build-windows/bin/tst_holderrecord.exe" \
  -o "Z:${report//\//\\},txt" >/dev/null 2>&1 || {
  tr -d '\r' <"$report"
  fail "holder record suite under Wine"
}
echo "windows: tst_holderrecord.exe: $(tr -d '\r' <"$report" | grep '^Totals')"

# korlctl's checks that need no module, run from the zip: its version, its help, and "no module
# attached" (hidapi finds nothing under Wine), exit code 3.
"$KORL_WINE" "$app/korlctl.exe" --version >"$tmp/ctl.out" 2>&1 || fail "korlctl.exe --version"
grep -qF "$version" "$tmp/ctl.out" || fail "korlctl.exe --version does not print $version"
"$KORL_WINE" "$app/korlctl.exe" --help >"$tmp/ctl.out" 2>&1 || fail "korlctl.exe --help"
grep -q "list" "$tmp/ctl.out" || fail "korlctl.exe --help names no commands"
status=0
"$KORL_WINE" "$app/korlctl.exe" list >"$tmp/ctl.out" 2>&1 || status=$?
[ "$status" -eq 3 ] || fail "korlctl.exe list with no module ended with $status, not 3"
# doctor lists what the system sees: under Wine no HID device of the module, so exit 3 as on Linux.
status=0
"$KORL_WINE" "$app/korlctl.exe" doctor >"$tmp/ctl.out" 2>&1 || status=$?
[ "$status" -eq 3 ] || fail "korlctl.exe doctor with no module ended with $status, not 3"
grep "Модуль не найден" "$tmp/ctl.out" >/dev/null || { cat "$tmp/ctl.out"; fail "korlctl.exe doctor says no module is missing"; }
echo "windows: korlctl.exe: --version, --help, list and doctor with no module (exit 3)"

# The service on the user's named pipe with one simulated module: korlctl.exe goes through it.
# Its console's quit ends it; standard input is a pipe held open until then.
mkfifo "$tmp/service.in"
"$KORL_WINE" "$app/korl-service.exe" --simulated 1 <"$tmp/service.in" >"$tmp/service.out" 2>&1 &
service_pid=$!
exec 9>"$tmp/service.in"
served=0
for _ in $(seq 1 60); do
  status=0
  "$KORL_WINE" "$app/korlctl.exe" --service list >"$tmp/ctl.out" 2>&1 || status=$?
  [ "$status" -eq 0 ] && { served=1; break; }
  sleep 0.5
done
echo quit >&9
exec 9>&-
status=0
wait "$service_pid" || status=$?
[ $served -eq 1 ] || { cat "$tmp/ctl.out" "$tmp/service.out"; fail "korlctl.exe --service list through korl-service.exe"; }
grep -q "000001" "$tmp/ctl.out" || fail "korlctl.exe --service list does not list the simulated module"
[ "$status" -eq 0 ] || fail "korl-service.exe ended with $status after quit"
echo "windows: korl-service.exe --simulated 1 on its pipe: korlctl.exe --service list through it, quit (exit 0)"

# 5. The program (its first window also warms Wine up for the demo's timed checks): its window,
# the disconnected state, closed from outside, exit code 0.
wait_window() { # <name pattern> <tries, half a second each>: prints the visible window's id
  local id
  for _ in $(seq "$2"); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.5
  done
  return 1
}
check_window() { # <folder holding korl-configurator.exe> [screenshot name]
  rm -f "$tmp/main.code"
  (cd "$1" && "$KORL_WINE" korl-configurator.exe >"$tmp/main.out" 2>"$tmp/main.err"
    echo $? >"$tmp/main.code") &
  title="КОРЛ конфигуратор (для ВАРД)"
  window=$(wait_window "^КОРЛ конфигуратор" 120) || fail "no window of korl-configurator.exe"
  shown=$(xprop -id "$window" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p')
  [ "$shown" = "$title" ] || fail "window title \"$shown\""
  sleep 3 # the first paint of a fresh wineserver
  import -window "$window" "$tmp/main.png"
  if [ -n "${KORL_SHOTS_DIR:-}" ] && [ -n "${2:-}" ]; then
    cp "$tmp/main.png" "$KORL_SHOTS_DIR/$2"
  fi
  # Disconnected: the connection indicator (its left part, clear of the text) in the "off" colour.
  colours=$(convert "$tmp/main.png" -crop 10x30+418+24 +repage -format %c histogram:info:-)
  echo "$colours" | grep -x '\s*300: (255,187,187) #FFBBBB srgb(255,187,187)' >/dev/null ||
    fail "connection indicator not in the disconnected colour: $colours"
  # The window manager's close (Alt+F4 on the focused window).
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers alt+F4
  for _ in $(seq 40); do [ -s "$tmp/main.code" ] && break; sleep 0.5; done
  [ -s "$tmp/main.code" ] || fail "korl-configurator.exe still running after its window was closed"
  [ "$(cat "$tmp/main.code")" = 0 ] || fail "korl-configurator.exe exit code $(cat "$tmp/main.code")"
  warnings=$(grep -c "HID layer unavailable" "$tmp/main.err" || true)
  [ "$warnings" = 1 ] || { cat "$tmp/main.err"; fail "$warnings HID warnings, not one"; }
}
check_window "$app" program-wine.png
echo "windows: korl-configurator.exe: title, disconnected state, closed with exit code 0"
# 6. The demo, driven through its console by the demo process suite of the Linux build.
suite=$root/build/tests/demo/tst_demoprocess
[ -x "$suite" ] || fail "$suite missing (the normal build comes first)"
cat >"$tmp/demo.sh" <<EOF
#!/bin/sh
exec "$KORL_WINE" "$app/korl-configurator-demo.exe" "\$@"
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

# 6b. The demo's readings chart: opened with Ctrl+G from the main window, and drawn.
"$KORL_WINE" "$app/korl-configurator-demo.exe" </dev/null >"$tmp/demo.out" 2>"$tmp/demo.err" &
demo_pid=$!
window=$(wait_window "^КОРЛ конфигуратор" 120) || fail "no window of korl-configurator-demo.exe"
sleep 3 # connected and polling
# Wine passes keys to the window only once it has been clicked (no window manager here); the
# spot is the window's top edge, clear of every control.
xdotool mousemove --window "$window" 300 8 click 1
sleep 0.5
xdotool key --clearmodifiers ctrl+g
chart=$(wait_window "^Измерения во времени$" 40) || fail "Ctrl+G opened no chart window in the demo"
sleep 5 # a few seconds of reports on the chart
import -window "$chart" "$tmp/chart.png"
[ -n "${KORL_SHOTS_DIR:-}" ] && cp "$tmp/chart.png" "$KORL_SHOTS_DIR/chart-wine.png"
# Drawn: the current, voltage and supply traces are there in their colours.
traces=$(convert "$tmp/chart.png" -format %c histogram:info:-)
for colour in C03020 2050C0 108040; do
  echo "$traces" | grep "#$colour" >/dev/null || fail "the chart shows no trace in #$colour"
done
# Ended from outside: closing the main window with the chart open is the chart suite's check
# (closingMainWindowEndsProgram); Wine keeps the keyboard with the chart here.
# By its own id: Wine runs a program given by its path in the process it started, and a match by
# name would also end other checkouts' runs on the same machine.
kill "$demo_pid" 2>/dev/null || true
wait "$demo_pid" 2>/dev/null || true
echo "windows: demo's chart window opened with Ctrl+G, its three traces drawn"

# 6c. The station demo: its form filled from its arguments, a run started with Enter, and a
# simulated unit plugged in from its panel with Enter that passes ("ГОТОВО" on green).
cat >"$tmp/line.json" <<'PROFILE'
{"format": "korl-profile", "version": 1,
 "settings": {"speed": 19200, "address": 9, "run": "01:00:00", "sleep": "00:05:00",
              "sleep-mode": "modbus", "threshold": 11000},
 "wake": {"relay": true, "24v": false, "rs232": false, "lamp": true}}
PROFILE
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
"$KORL_WINE" "$app/korl-station-demo.exe" "$(windows_path "$tmp/line.json")" --address-from 10 \
  --ledger "$(windows_path "$tmp/station.sqlite")" --station wine --operator test \
  </dev/null >"$tmp/station.out" 2>&1 &
station_pid=$!
window=$(wait_window "^Рабочее место КОРЛ" 120) || fail "no window of korl-station-demo.exe"
panel=$(wait_window "^Модули для обучения$" 40) || fail "no unit panel in korl-station-demo.exe"
# As for the chart: Wine passes keys to a window once it has been clicked. The focus is on
# "Начать" in the form, and on the new unit's serial in the panel.
xdotool mousemove --window "$window" 300 8 click 1
sleep 0.5
xdotool key --clearmodifiers Return
sleep 2
xdotool mousemove --window "$panel" 200 8 click 1
sleep 0.5
xdotool key --clearmodifiers Return
passed=
for _ in $(seq 40); do
  sleep 0.5
  import -window "$window" "$tmp/station.png"
  convert "$tmp/station.png" -format %c histogram:info:- | grep -i "#3CB043" >/dev/null &&
    { passed=1; break; }
done
[ -n "${KORL_SHOTS_DIR:-}" ] && cp "$tmp/station.png" "$KORL_SHOTS_DIR/station-wine.png"
# By its own id, as the demo above.
kill "$station_pid" 2>/dev/null || true
wait "$station_pid" 2>/dev/null || true
[ -n "$passed" ] || { cat "$tmp/station.out"; fail "station demo: no unit came out \"ГОТОВО\""; }
echo "windows: korl-station-demo.exe: a run started with Enter, a simulated unit passed"

# 7. The installer, silent as IT deploys it. First an "older version" built from the same files
# plus one that the current version no longer has, with korlctl put on PATH.
path_key='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
uninst_root='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
uninst_key="$uninst_root\\KORL Configurator"
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
folder="$WINEPREFIX/drive_c/Program Files/KORL Configurator"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/КОРЛ конфигуратор"
reg_value() { # <key> <value>: its data, or nothing
  "$KORL_WINE" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
path_before=$(reg_value "$path_key" Path)
lists=$root/build-windows/installer
cp "$lists/files.nsh" "$tmp/old-files.nsh"
cp "$lists/unfiles.nsh" "$tmp/old-unfiles.nsh"
echo "stale" >"$tmp/stale.txt"
printf 'SetOutPath "$INSTDIR"\nFile "%s"\n' "$tmp/stale.txt" >>"$tmp/old-files.nsh"
printf 'Delete "$INSTDIR\\stale.txt"\n' | cat - "$lists/unfiles.nsh" >"$tmp/old-unfiles.nsh"
makensis -V1 -INPUTCHARSET UTF8 -DVERSION=1.0.0.0 -DFILES="$tmp/old-files.nsh" \
  -DUNFILES="$tmp/old-unfiles.nsh" -DICON="$root/build-windows/resources/korl-configurator.ico" \
  -DOUTFILE="$tmp/old-setup.exe" packaging/windows/installer.nsi >/dev/null
"$KORL_WINE" "$tmp/old-setup.exe" /S /PATH=1 || fail "silent install of the older version"
[ -f "$folder/stale.txt" ] || fail "the older version did not install"
[ "$(reg_value "$uninst_key" DisplayVersion)" = 1.0.0.0 ] || fail "older version not registered"
[ -z "$(reg_value "$run_key" "KORL Service")" ] || fail "the service starts at logon though not chosen"

# What the current installer must leave: the staged files and its uninstaller, nothing else.
expected=$( (cd "$app" && find . -type f; echo ./uninstall.exe) | sort)
check_installed() { # <what was done>
  local got
  got=$(cd "$folder" && find . -type f | sort)
  diff -u <(echo "$expected") <(echo "$got") || fail "$1: installed files differ (- expected, + found)"
  [ -f "$menu/КОРЛ конфигуратор.lnk" ] && [ -f "$menu/КОРЛ конфигуратор (демонстрация).lnk" ] &&
    [ -f "$menu/Рабочее место КОРЛ.lnk" ] && [ -f "$menu/Рабочее место КОРЛ (демонстрация).lnk" ] ||
    fail "$1: Start menu shortcuts missing"
  local keys
  keys=$("$KORL_WINE" reg query "$uninst_root" 2>/dev/null | tr -d '\r' | grep -c 'KORL' || true)
  [ "$keys" = 1 ] || fail "$1: $keys uninstall keys of ours, not one"
  local v want
  for v in DisplayName DisplayVersion Publisher DisplayIcon EstimatedSize UninstallString \
    QuietUninstallString InstallLocation; do
    [ -n "$(reg_value "$uninst_key" "$v")" ] || fail "$1: uninstall key without $v"
  done
  [ "$(reg_value "$uninst_key" DisplayVersion)" = "$version" ] || fail "$1: DisplayVersion"
  # reg query prints Cyrillic as "?"; its export is UTF-16.
  "$KORL_WINE" reg export "$uninst_key" "$tmp/key.reg" /y >/dev/null 2>&1 || fail "$1: reg export"
  iconv -f UTF-16 -t UTF-8 "$tmp/key.reg" | tr -d '\r' | grep -x '"DisplayName"="КОРЛ конфигуратор"' >/dev/null ||
    fail "$1: DisplayName"
  [ "$(reg_value "$uninst_key" InstallLocation)" = 'C:\Program Files\KORL Configurator' ] ||
    fail "$1: InstallLocation $(reg_value "$uninst_key" InstallLocation)"
  # korlctl on PATH exactly once: the older version's choice, kept by the upgrade.
  want="$path_before;C:\\Program Files\\KORL Configurator"
  [ "$(reg_value "$path_key" Path)" = "$want" ] || fail "$1: PATH is $(reg_value "$path_key" Path)"
  # The service at logon: chosen with the upgrade, kept by the repair.
  want='"C:\Program Files\KORL Configurator\korl-service.exe"'
  [ "$(reg_value "$run_key" "KORL Service")" = "$want" ] ||
    fail "$1: the Run key's korl-service entry is \"$(reg_value "$run_key" "KORL Service")\""
  verify "$folder/uninstall.exe"
}
"$KORL_WINE" "$setup" /S /SERVICE=1 || fail "silent upgrade"
check_installed "upgrade over 1.0.0.0"
"$KORL_WINE" "$setup" /S || fail "silent repair"
check_installed "repair (same version again)"
echo "windows: installer: upgrade from 1.0.0.0 and repair in place; files, shortcuts, one" \
  "uninstall key, korlctl on PATH once, korl-service in the Run key once chosen, signed uninstaller"

# 8. The installed copy runs: its window as the zip's, and korlctl --version.
check_window "$folder" program-installed-wine.png
"$KORL_WINE" "$folder/korlctl.exe" --version >"$tmp/ctl.out" 2>&1 || fail "installed korlctl.exe --version"
grep -qF "$version" "$tmp/ctl.out" || fail "installed korlctl.exe --version does not print $version"
echo "windows: installed korl-configurator.exe: title, disconnected state, exit code 0;" \
  "korlctl.exe --version: $(tr -d '\r' <"$tmp/ctl.out" | grep -F "$version" | head -1)"

# 9. Silent uninstall. The uninstaller runs from a copy of itself and returns at once: wait for
# its last step, the uninstall key going. A file of the user's in the folder stays, and so does
# the folder with it.
echo "mine" >"$folder/notes.txt"
"$KORL_WINE" "$folder/uninstall.exe" /S || fail "silent uninstall"
for _ in $(seq 120); do
  "$KORL_WINE" reg query "$uninst_key" >/dev/null 2>&1 || break
  sleep 0.5
done
"$KORL_WINE" reg query "$uninst_key" >/dev/null 2>&1 && fail "uninstall key still there"
left=$(cd "$folder" && find . -mindepth 1)
[ "$left" = ./notes.txt ] || { echo "$left"; fail "uninstall left files of ours or took the user's"; }
rm "$folder/notes.txt"
rmdir "$folder"
[ ! -e "$menu" ] || { find "$menu"; fail "Start menu entries left after uninstall"; }
[ "$(reg_value "$path_key" Path)" = "$path_before" ] || fail "PATH after uninstall: $(reg_value "$path_key" Path)"
[ -z "$(reg_value "$run_key" "KORL Service")" ] || fail "korl-service still in the Run key after uninstall"
echo "windows: uninstalled: no file, shortcut, uninstall key, PATH or Run entry of ours left;" \
  "the user's own file kept"

echo "windows: passed in $((SECONDS - start)) s"
