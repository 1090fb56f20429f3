#!/usr/bin/env bash
# Rebuilds from Debian's sources the two kits scripts/build-windows.sh uses, packed as it expects
# them: qt6.4.2-mingw64.tar.xz (Qt's qtbase for Windows x86_64, MinGW-w64 posix threads, with
# Qt SQL (SQLite and ODBC drivers, SQLite from Debian's sqlite3 source as a static library) and
# Qt Network; about an hour on 2 cores, by build-qt-mingw.sh beside this file) and
# hidapi-0.13.1-mingw64.tar.xz (hidapi's Windows backend as a static library).
#   sudo packaging/windows/build-kits.sh [output folder, default ./windows-kits]
# Needs a deb-src entry for apt-get source (a copy of the system's debian.sources with
# "Types: deb-src", then apt-get update). Then, for example:
#   KORL_TOOLCHAINS=$PWD/windows-kits scripts/build-windows.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(mkdir -p "${1:-windows-kits}" && cd "${1:-windows-kits}" && pwd)
work=$out/work
mkdir -p "$work"

# Qt: the host tools (moc, uic, rcc) are Debian's, so the kit is the same Qt version.
version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
version=${version%%+*}
WORK=$work/qt PREFIX=$work/qt/qt6-mingw TARBALL=$out/qt$version-mingw64.tar.xz \
  bash "$here/build-qt-mingw.sh"

# hidapi: Debian's source, its one Windows file compiled unchanged. It loads hid.dll and
# cfgmgr32.dll at run time, so nothing more is linked.
triple=x86_64-w64-mingw32
mkdir -p "$work/hidapi"
cd "$work/hidapi"
src=$(ls -d hidapi-*/ 2>/dev/null | head -1 || true)
if [ -z "$src" ]; then
  apt-get -q source hidapi
  src=$(ls -d hidapi-*/ | head -1)
fi
hversion=$(basename "$src")
hversion=${hversion#hidapi-}
kit=$work/hidapi/hidapi-mingw
rm -rf "$kit"
mkdir -p "$kit/include/hidapi" "$kit/lib"
"$triple-gcc-posix" -O2 -I"$src/hidapi" -I"$src/windows" -c "$src/windows/hid.c" -o hid.o
"$triple-ar" rcs "$kit/lib/libhidapi.a" hid.o
cp "$src/hidapi/hidapi.h" "$src/windows/hidapi_winapi.h" "$kit/include/hidapi/"
cp "$src"/LICENSE*.txt "$kit/"
tar -cJf "$out/hidapi-$hversion-mingw64.tar.xz" -C "$work/hidapi" hidapi-mingw
ls -l "$out"/*.tar.xz
