#!/usr/bin/env bash
# Cross-builds the Windows programs (Release, MinGW-w64) in build-windows/; with --zip also packs
# the portable zip, build-windows/korl-configurator-<version>-win64.zip, and with --installer the
# installer, build-windows/korl-configurator-<version>-setup.exe (NSIS).
#   scripts/build-windows.sh [--zip] [--installer] [more CMake targets...]
#
# Signing: with KORL_SIGN_PFX set, every .exe and .dll packed and the installer (and its
# uninstaller) are signed by scripts/sign-windows.sh, which names the other variables; without it
# the packing says that nothing is signed.
#
# The kits: KORL_QT_MINGW names an unpacked Qt kit (the folder holding bin/Qt6Core.dll) and
# KORL_HIDAPI_MINGW an unpacked hidapi kit (holding lib/libhidapi.a). Without them the packed
# kits are taken from ../shared/toolchains/ beside the repository (or beside the main checkout,
# from a git worktree; KORL_TOOLCHAINS names another folder) and unpacked once into
# build-windows/kits/. packaging/windows/build-kits.sh rebuilds
# both from source.
# Exit code 2, with a message, when no kit is found.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
root=$PWD
dir=$root/build-windows

zip=0
installer=0
while [ $# -gt 0 ]; do
  case "$1" in
  --zip) zip=1 ;;
  --installer) installer=1 ;;
  *) break ;;
  esac
  shift
done
# Every program shipped to operators.
programs=(korl-configurator korl-configurator-demo korl-station korl-station-demo korlctl korl-service)

missing=()
for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres x86_64-w64-mingw32-objdump \
  x86_64-w64-mingw32-strip icotool cmake ninja /usr/lib/qt6/libexec/moc; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
[ $installer -eq 1 ] && ! command -v makensis >/dev/null 2>&1 && missing+=(makensis)
if [ ${#missing[@]} -gt 0 ]; then
  echo "build-windows: missing ${missing[*]}" >&2
  echo "build-windows: install g++-mingw-w64-x86-64-posix mingw-w64-tools icoutils" \
    "qt6-base-dev-tools nsis (scripts/setup.sh --test does)" >&2
  exit 1
fi

# The kits: from the environment, else unpacked from the packed ones.
# Beside this checkout, or, in a git worktree, beside the main checkout.
toolchains=${KORL_TOOLCHAINS:-$root/../shared/toolchains}
if [ -z "${KORL_TOOLCHAINS:-}" ] && [ ! -d "$toolchains" ]; then
  common=$(git rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
  [ -n "$common" ] && [ -d "$(dirname "$common")/../shared/toolchains" ] &&
    toolchains=$(cd "$(dirname "$common")/../shared/toolchains" && pwd)
fi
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

korl_ccache_launcher
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_PREFIX_PATH="$qt;$hidapi" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$dir/bin" -DKORL_BUILD_BENCH=OFF "${KORL_LAUNCHER[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)" --target "${programs[@]}" "$@"

[ $zip -eq 1 ] || [ $installer -eq 1 ] || exit 0

# What the zip holds and the installer installs: the programs, the DLLs they load from the kit
# (followed through the DLLs themselves), the platform plugin, the SQL drivers, Qt's Russian
# texts and the read-me; nothing else.
version=$(korl_version)
name=korl-configurator-$version-win64
stage=$dir/zip/$name
setup=$dir/korl-configurator-$version-setup.exe
rm -rf "$dir/zip" "$dir/$name.zip" "$setup"
mkdir -p "$stage/platforms" "$stage/sqldrivers" "$stage/translations"
for p in "${programs[@]}"; do
  x86_64-w64-mingw32-strip -o "$stage/$p.exe" "$dir/bin/$p.exe"
done
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
# Both SQL drivers: SQLite is linked into qsqlite.dll; qsqlodbc.dll uses Windows' own odbc32.dll.
cp "$qt/plugins/sqldrivers/qsqlite.dll" "$qt/plugins/sqldrivers/qsqlodbc.dll" "$stage/sqldrivers/"
qm=/usr/share/qt6/translations/qtbase_ru.qm
[ -f "$qm" ] || { echo "build-windows: $qm missing (qt6-translations-l10n)" >&2; exit 1; }
cp "$qm" "$stage/translations/"
# Notepad on any Windows reads it as UTF-8 with the byte-order mark and CRLF line ends.
{ printf '\xef\xbb\xbf'; sed 's/$/\r/' packaging/windows/ПРОЧТИ.txt; } >"$stage/ПРОЧТИ.txt"
# The licences of what is shipped beside our code: Qt's DLLs under the LGPL 3 (which builds on
# the GPL 3's text), hidapi (linked in) under its BSD licence. SQLite is in the public domain.
mkdir -p "$stage/licenses"
for l in LGPL-3 GPL-3; do
  sed 's/$/\r/' "/usr/share/common-licenses/$l" >"$stage/licenses/Qt-$l.txt"
done
sed 's/$/\r/' "$hidapi/LICENSE-bsd.txt" >"$stage/licenses/hidapi-BSD.txt"

# A DLL a program imports is shipped when the kit has it; the rest are Windows' own.
queue=("$stage"/*.exe "$stage"/platforms/*.dll "$stage"/sqldrivers/*.dll)
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r dll; do
    if [ -f "$qt/bin/$dll" ] && [ ! -f "$stage/$dll" ]; then
      cp "$qt/bin/$dll" "$stage/"
      queue+=("$stage/$dll")
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
  # HTTPS through Windows' own Schannel, once a program links Qt Network.
  if [ "$file" = "$stage/Qt6Network.dll" ]; then
    mkdir -p "$stage/tls"
    cp "$qt/plugins/tls/qschannelbackend.dll" "$stage/tls/"
    queue+=("$stage/tls/qschannelbackend.dll")
  fi
done

signing=0
if [ -n "${KORL_SIGN_PFX:-}" ]; then
  signing=1
  mapfile -d '' binaries < <(find "$stage" -type f \( -name '*.exe' -o -name '*.dll' \) -print0 | sort -z)
  scripts/sign-windows.sh "${binaries[@]}" >/dev/null
  echo "build-windows: signed ${#binaries[@]} programs and libraries"
else
  echo "build-windows: no code-signing certificate (KORL_SIGN_PFX): programs and installer are NOT signed"
fi

if [ $zip -eq 1 ]; then
  # CMake's zip marks the Cyrillic file name as UTF-8, which Explorer honours (Info-ZIP's does not).
  (cd "$dir/zip" && cmake -E tar cf "$dir/$name.zip" --format=zip "$name")
  echo "build-windows: $dir/$name.zip ($(stat -c %s "$dir/$name.zip") bytes)"
fi
[ $installer -eq 1 ] || exit 0

# The installer installs exactly the staged files, and its uninstaller removes exactly those.
lists=$dir/installer
rm -rf "$lists"
mkdir -p "$lists"
(
  cd "$stage"
  if find . -name '*[$"]*' | grep . >/dev/null; then
    echo "build-windows: a staged name holds \$ or \", which NSIS would misread" >&2
    exit 1
  fi
  find . -type d | sort | while read -r d; do
    sub=${d#.}
    printf 'SetOutPath "$INSTDIR%s"\n' "${sub//\//\\}"
    find "$d" -maxdepth 1 -type f | sort | while read -r f; do
      printf 'File "%s"\n' "$stage/${f#./}"
    done
  done >"$lists/files.nsh"
  find . -type f | sort | while read -r f; do
    f=${f#./}
    printf 'Delete "$INSTDIR\\%s"\n' "${f//\//\\}"
  done >"$lists/unfiles.nsh"
  # Deepest folders first; RMDir without /r leaves a folder that holds anything else.
  find . -mindepth 1 -type d | sort -r | while read -r d; do
    d=${d#./}
    printf 'RMDir "$INSTDIR\\%s"\n' "${d//\//\\}"
  done >>"$lists/unfiles.nsh"
)
sign=()
[ $signing -eq 1 ] && sign=("-DSIGN=\"$root/scripts/sign-windows.sh\" \"%1\"")
makensis -V2 -WX -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" \
  -DFILES="$lists/files.nsh" -DUNFILES="$lists/unfiles.nsh" -DICON="$dir/resources/korl-configurator.ico" \
  -DOUTFILE="$setup" "${sign[@]}" packaging/windows/installer.nsi
[ $signing -eq 1 ] && scripts/sign-windows.sh "$setup" >/dev/null
echo "build-windows: $setup ($(stat -c %s "$setup") bytes)"
