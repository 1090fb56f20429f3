#!/usr/bin/env bash
# Builds the Debian package and checks it: exactly the expected files, a valid menu entry and
# AppStream data, lintian clean, and the unpacked program starting from its menu entry's Exec.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh

deb=$(scripts/package.sh | tail -n 1)
version=$(dpkg-deb -f "$deb" Version)
echo "package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB, Depends: $(dpkg-deb -f "$deb" Depends)"
# Qt SQL's SQLite driver is a plugin, which dpkg-shlibdeps cannot see: the ledger needs it.
dpkg-deb -f "$deb" Depends | grep "libqt6sql6-sqlite" >/dev/null ||
  { echo "package: FAILED: no dependency on Qt SQL's SQLite driver" >&2; exit 1; }

app_id=org.example.korl.configurator
station_id=org.example.korl.station
expected=(
  ./usr/bin/korl-configurator
  ./usr/bin/korl-configurator-demo
  ./usr/bin/korl-station
  ./usr/bin/korl-station-demo
  ./usr/bin/korlctl
  ./usr/bin/korl-service
  ./usr/lib/systemd/user/korl-service.service
  ./usr/lib/systemd/user/korl-service.socket
  ./usr/lib/udev/rules.d/70-korl.rules
  ./usr/share/applications/$app_id.desktop
  ./usr/share/applications/$station_id.desktop
  ./usr/share/bash-completion/completions/korlctl
  ./usr/share/doc/korl-configurator/changelog.Debian.gz
  ./usr/share/doc/korl-configurator/copyright
  ./usr/share/icons/hicolor/16x16/apps/korl-configurator.png
  ./usr/share/icons/hicolor/32x32/apps/korl-configurator.png
  ./usr/share/icons/hicolor/48x48/apps/korl-configurator.png
  ./usr/share/icons/hicolor/256x256/apps/korl-configurator.png
  ./usr/share/icons/hicolor/scalable/apps/korl-configurator.svg
  ./usr/share/lintian/overrides/korl-configurator
  ./usr/share/man/man1/korl-configurator.1.gz
  ./usr/share/man/man1/korl-configurator-demo.1.gz
  ./usr/share/man/man1/korl-station.1.gz
  ./usr/share/man/man1/korl-station-demo.1.gz
  ./usr/share/man/man1/korlctl.1.gz
  ./usr/share/man/man1/korl-service.1.gz
  ./usr/share/metainfo/$app_id.metainfo.xml
)
if ! diff -u <(printf '%s\n' "${expected[@]}" | sort) \
  <(dpkg-deb -c "$deb" | awk '$6 !~ /\/$/ { print $6 }' | sort); then
  echo "package: files differ from the expected list (- expected, + in the package)" >&2
  exit 1
fi

# One install rule per file: a second one installs it again over the first, which the package's
# file list cannot show.
prefix=$(mktemp -d)
twice=$(cmake --install build-deb --prefix "$prefix" | sed -n 's/^-- \(Installing\|Up-to-date\): //p' |
  sed "s|^$prefix/||" | sort | uniq -d)
rm -rf "$prefix"
if [ -n "$twice" ]; then
  echo "package: installed by more than one rule:" $twice >&2
  exit 1
fi

root=$(mktemp -d)
KORL_XVFB_PID=
cleanup() {
  [ -n "$KORL_XVFB_PID" ] && kill "$KORL_XVFB_PID" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$root"

desktop-file-validate "$root/usr/share/applications/$app_id.desktop"
desktop-file-validate "$root/usr/share/applications/$station_id.desktop"
grep -x "Name=Рабочее место КОРЛ" "$root/usr/share/applications/$station_id.desktop" >/dev/null ||
  { echo "package: the station's menu entry is not named \"Рабочее место КОРЛ\"" >&2; exit 1; }
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml"
# Warnings fail as errors do; packaging/debian/lintian-overrides gives each override's reason.
lintian --fail-on error,warning --display-info "$deb"

# The menu entry starts a program of this package, by name through PATH.
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$root/usr/share/applications/$app_id.desktop")
case "$exec_name" in
*/* | "") echo "package: Exec '$exec_name' is not a bare program name" >&2; exit 1 ;;
esac
[ -x "$root/usr/bin/$exec_name" ] || { echo "package: Exec names $exec_name, not in the package" >&2; exit 1; }
# On Wayland the window finds its menu entry and icon by the desktop file name it sets.
# grep reads all its input (no -q) wherever a pipe feeds it: under pipefail, a writer cut off by
# grep's early exit would fail the check although it matched.
strings -el "$root/usr/bin/$exec_name" | grep -x "$app_id" >/dev/null ||
  { echo "package: $exec_name does not name its desktop file $app_id" >&2; exit 1; }

if [ -e "$root/usr/bin/korlctl" ]; then
  "$root/usr/bin/korlctl" --version | grep -F "${version%-*}" >/dev/null ||
    { echo "package: korlctl --version does not print ${version%-*}" >&2; exit 1; }
fi

if [ -e "$root/usr/bin/korl-service" ]; then
  "$root/usr/bin/korl-service" --version | grep -F "${version%-*}" >/dev/null ||
    { echo "package: korl-service --version does not print ${version%-*}" >&2; exit 1; }
  # The user unit starts the installed program, not the build's.
  grep -x "ExecStart=/usr/bin/korl-service" "$root/usr/lib/systemd/user/korl-service.service" >/dev/null ||
    { echo "package: korl-service.service does not start /usr/bin/korl-service" >&2; exit 1; }
fi

# The unpacked program shows its window on a real X server, stays up, and ends on SIGTERM.
korl_start_xvfb "$root" 1024x768x24 || { echo "package: no X server for the window check" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb
PATH="$root/usr/bin:$PATH" "$exec_name" &
app_pid=$!
if ! window=$(timeout 20 xdotool search --sync --all --onlyvisible --pid "$app_pid" --name 'КОРЛ'); then
  kill "$app_pid" 2>/dev/null
  echo "package: $exec_name showed no window" >&2
  exit 1
fi
echo "package: $exec_name shows \"$(xdotool getwindowname "$window")\""
sleep 2
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
# SIGTERM closes the window as its close button does: an orderly end, exit code 0.
[ "$status" -eq 0 ] || { echo "package: $exec_name ended with $status after SIGTERM, not 0" >&2; exit 1; }

# The station window starts from its own menu entry as well, and ends on SIGTERM the same way.
station_exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$root/usr/share/applications/$station_id.desktop")
[ -x "$root/usr/bin/$station_exec" ] || { echo "package: Exec names $station_exec, not in the package" >&2; exit 1; }
strings -el "$root/usr/bin/$station_exec" | grep -x "$station_id" >/dev/null ||
  { echo "package: $station_exec does not name its desktop file $station_id" >&2; exit 1; }
PATH="$root/usr/bin:$PATH" "$station_exec" &
station_pid=$!
if ! window=$(timeout 20 xdotool search --sync --all --onlyvisible --pid "$station_pid" --name 'Рабочее место КОРЛ'); then
  kill "$station_pid" 2>/dev/null
  echo "package: $station_exec showed no window" >&2
  exit 1
fi
echo "package: $station_exec shows \"$(xdotool getwindowname "$window")\""
kill -TERM "$station_pid"
status=0
wait "$station_pid" || status=$?
[ "$status" -eq 0 ] || { echo "package: $station_exec ended with $status after SIGTERM, not 0" >&2; exit 1; }
