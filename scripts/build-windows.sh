#!/usr/bin/env bash
# Cross-builds the Windows programs (Release, MinGW-w64) in build-windows/; with --zip also packs
# the operators' zip, build-windows/korl-configurator-<version>-win64.zip.
#   scripts/build-windows.sh [--zip] [more CMake targets...]
#
# The kits: KORL_QT_MINGW names an unpacked Qt kit (the folder holding bin/Qt6Core.dll) and
# KORL_HIDAPI_MINGW an unpacked hidapi kit (holding lib/libhidapi.a). Without them the packed
# kits are taken from ../shared/toolchains/ beside the repository (KORL_TOOLCHAINS names another
# folder) and unpacked once into build-windows/kits/. packaging/windows/build-kits.sh rebuilds
# both from source.
# Exit code 2, with a message, when no kit is found.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=$root/build-windows

zip=0
if [ "${1:-}" = "--zip" ]; then
  zip=1
  shift
fi
# Every program shipped to operators.
programs=(korl-configurator korl-configurator-demo korlctl)

missing=()
for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres x86_64-w64-mingw32-objdump \
  x86_64-w64-mingw32-strip icotool cmake ninja /usr/lib/qt6/libexec/moc; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "build-windows: missing ${missing[*]}" >&2
  echo "build-windows: install g++-mingw-w64-x86-64-posix mingw-w64-tools icoutils" \
    "qt6-base-dev-tools (scripts/setup.sh --test does)" >&2
  exit 1
fi

# The kits: from the environment, else unpacked from the packed ones.
toolchains=${KORL_TOOLCHAINS:-$root/../shared/toolchains}
unpack() { # <tarball> <folder it holds>
  local tarball=$1 folder=$2
  if [ ! -e "$dir/kits/$folder/.unpacked" ] || [ "$tarball" -nt "$dir/kits/$folder/.unpacked" ]; then
    rm -rf "${dir:?}/kits/$folder"
    mkdir -p "$dir/kits"
    tar -xJf "$tarball" -C "$dir/kits"
    touch "$dir/kits/$folder/.unpacked"
  fi
  echo "$dir/kits/$folder"
}
qt=${KORL_QT_MINGW:-}
hidapi=${KORL_HIDAPI_MINGW:-}
if [ -z "$qt" ] && [ -f "$toolchains/qt6.4.2-mingw64.tar.xz" ]; then
  qt=$(unpack "$toolchains/qt6.4.2-mingw64.tar.xz" qt6-mingw)
fi
if [ -z "$hidapi" ] && [ -f "$toolchains/hidapi-0.13.1-mingw64.tar.xz" ]; then
  hidapi=$(unpack "$toolchains/hidapi-0.13.1-mingw64.tar.xz" hidapi-mingw)
fi
if [ -z "$qt" ] || [ ! -f "$qt/bin/Qt6Core.dll" ] || [ -z "$hidapi" ] ||
  [ ! -f "$hidapi/lib/libhidapi.a" ]; then
  echo "build-windows: no Windows kits. Set KORL_QT_MINGW (Qt for MinGW, holding bin/Qt6Core.dll)" \
    "and KORL_HIDAPI_MINGW (holding lib/libhidapi.a), or put the packed kits in $toolchains;" \
    "packaging/windows/build-kits.sh builds them from source." >&2
  exit 2
fi

launcher=()
command -v ccache >/dev/null 2>&1 &&
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_PREFIX_PATH="$qt;$hidapi" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$dir/bin" -DKORL_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)" --target "${programs[@]}" "$@"

[ $zip -eq 1 ] || exit 0

# The zip: the programs, the DLLs they load from the kit (followed through the DLLs themselves),
# the platform and SQL driver plugins, Qt's Russian texts and the read-me; nothing else.
version=$(sed -n 's/^project(korl-configurator VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=korl-configurator-$version-win64
stage=$dir/zip/$name
rm -rf "$dir/zip" "$dir/$name.zip"
mkdir -p "$stage/platforms" "$stage/translations"
for p in "${programs[@]}"; do
  x86_64-w64-mingw32-strip -o "$stage/$p.exe" "$dir/bin/$p.exe"
done
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
# The ledger: SQLite on every station, ODBC for a shared database.
mkdir -p "$stage/sqldrivers"
cp "$qt/plugins/sqldrivers/qsqlite.dll" "$qt/plugins/sqldrivers/qsqlodbc.dll" "$stage/sqldrivers/"
qm=/usr/share/qt6/translations/qtbase_ru.qm
[ -f "$qm" ] || { echo "build-windows: $qm missing (qt6-translations-l10n)" >&2; exit 1; }
cp "$qm" "$stage/translations/"
# Notepad on any Windows reads it as UTF-8 with the byte-order mark and CRLF line ends.
{ printf '\xef\xbb\xbf'; sed 's/$/\r/' packaging/windows/ПРОЧТИ.txt; } >"$stage/ПРОЧТИ.txt"

# A DLL a program imports is shipped when the kit has it; the rest are Windows' own.
queue=("$stage"/*.exe "$stage/platforms/qwindows.dll" "$stage"/sqldrivers/*.dll)
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r dll; do
    if [ -f "$qt/bin/$dll" ] && [ ! -f "$stage/$dll" ]; then
      cp "$qt/bin/$dll" "$stage/"
      queue+=("$stage/$dll")
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
done
# CMake's zip marks the Cyrillic file name as UTF-8, which Explorer honours (Info-ZIP's does not).
(cd "$dir/zip" && cmake -E tar cf "$dir/$name.zip" --format=zip "$name")
echo "build-windows: $dir/$name.zip ($(stat -c %s "$dir/$name.zip") bytes)"
