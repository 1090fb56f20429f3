#!/bin/bash
# Cross-compile Qt 6.4.2 qtbase (QtCore, QtGui, QtWidgets, QtTest, "windows" QPA
# plugin) for Windows x86_64 with MinGW-w64 on Debian 12, from Debian's own
# qt6-base source package.  Host tools (moc, rcc, uic, ...) come from Debian's
# qt6-base-dev / qt6-base-dev-tools, which must be the same Qt version (6.4.2).
#
# Idempotent: re-running skips what is already done (packages installed, source
# unpacked, build up to date, install unchanged).  Heavy steps run under
# `nice -n 19` with at most 2 parallel jobs.  Everything is logged to $LOG.
#
# Usage:   bash build-qt-mingw.sh            (as root: it runs apt-get)
#          build-kits.sh beside this file runs it and packs the result as the project uses it.
#          Needs a deb-src entry for `apt-get source`: e.g. a copy of the system's
#          /etc/apt/sources.list.d/debian.sources with "Types: deb-src", then apt-get update.
# Env:     WORK=./qt-mingw-work  PREFIX=$WORK/qt6-mingw  JOBS=2 (capped at 2)
#          PACK=1 (0: skip the tar.xz)  STRIP=1 (0: install unstripped DLLs)
#          SKIP_APT=1 to skip the apt-get install step
set -euo pipefail

WORK=${WORK:-$PWD/qt-mingw-work}
PREFIX=${PREFIX:-$WORK/qt6-mingw}
JOBS=${JOBS:-2}
PACK=${PACK:-1}
STRIP=${STRIP:-1}
SKIP_APT=${SKIP_APT:-0}
BUILD=$WORK/build-qtbase
TOOLCHAIN=$WORK/mingw-w64-x86_64.cmake
LOG=$WORK/build-qt-mingw.log
HOST_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
TRIPLE=x86_64-w64-mingw32

if [ "$JOBS" -gt 2 ]; then JOBS=2; fi
mkdir -p "$WORK"
exec > >(tee -a "$LOG") 2>&1
echo "=== $(date -u '+%F %T') build-qt-mingw.sh start (WORK=$WORK PREFIX=$PREFIX JOBS=$JOBS)"

stamp() { date +%s; }
# apt prints repository URLs; keep them out of the log
nourl() { sed -E 's#[a-z]+://[^ ]+#<repo>#g'; }
T0=$(stamp)

# ---------------------------------------------------------------------------
# 1. Tools
# ---------------------------------------------------------------------------
PKGS="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
      cmake ninja-build perl python3 dpkg-dev xz-utils
      qt6-base-dev qt6-base-dev-tools"
if [ "$SKIP_APT" != 1 ]; then
    missing=""
    for p in $PKGS; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
    done
    if [ -n "$missing" ]; then
        echo "--- installing:$missing"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq 2>&1 | nourl
        apt-get install -y -q $missing 2>&1 | nourl
    else
        echo "--- all packages already installed"
    fi
fi

HOSTVER=$(dpkg-query -W -f='${Version}' qt6-base-dev)      # e.g. 6.4.2+dfsg-10
HOSTUP=${HOSTVER%%+*}; HOSTUP=${HOSTUP%%-*}                   # e.g. 6.4.2
echo "--- host Qt (qt6-base-dev) version: $HOSTVER"

# ---------------------------------------------------------------------------
# 2. Source (Debian's qt6-base, patches applied by dpkg-source)
# ---------------------------------------------------------------------------
cd "$WORK"
SRC=$(ls -d "$WORK"/qt6-base-"$HOSTUP"* 2>/dev/null | head -1 || true)
if [ -z "$SRC" ] || [ ! -f "$SRC/CMakeLists.txt" ]; then
    echo "--- apt-get source qt6-base=$HOSTVER"
    apt-get -q source "qt6-base=$HOSTVER" 2>&1 | nourl || apt-get -q source qt6-base 2>&1 | nourl
    SRC=$(ls -d "$WORK"/qt6-base-"$HOSTUP"* 2>/dev/null | head -1 || true)
fi
if [ -z "$SRC" ] || [ ! -f "$SRC/CMakeLists.txt" ]; then
    echo "ERROR: no qt6-base $HOSTUP source tree in $WORK (host Qt and source must match)" >&2
    exit 1
fi
echo "--- source tree: $SRC"
# The +dfsg tarball drops src/3rdparty/{wintab,iaccessible2,sqlite,gradle jar}.
# wintab is needed only by the tablet support of the windows plugin -> we turn
# off the 'tabletevent' feature.  zlib, pcre2, libpng, harfbuzz, freetype,
# double-conversion, md4c, blake2 are still bundled and are used.
for d in zlib pcre2 libpng harfbuzz-ng double-conversion; do
    [ -d "$SRC/src/3rdparty/$d" ] || { echo "ERROR: bundled $d missing" >&2; exit 1; }
done
# Qt 6.4.2 bug with -no-feature-direct2d: QtGui builds its DirectWrite font
# engine/database only when direct2d is enabled, but the windows QPA plugin
# uses QWindowsDirectWriteFontDatabase whenever directwrite3 is enabled ->
# "undefined reference to `__imp__ZN31QWindowsDirectWriteFontDatabaseC1Ev'"
# when linking qwindows.dll.  Guard the plugin code like QtGui does (the plugin
# then uses the GDI font database, which is the 6.4 default anyway).
QWI=$SRC/src/plugins/platforms/windows/qwindowsintegration.cpp
grep -q 'winqt: Gui has the DirectWrite' "$QWI" || sed -i 's|^#if QT_CONFIG(directwrite3)$|#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d) // winqt: Gui has the DirectWrite font database only with direct2d|' "$QWI"
[ "$(grep -c 'winqt: Gui has the DirectWrite' "$QWI")" = 2 ] || { echo "ERROR: directwrite patch did not apply" >&2; exit 1; }

# ---------------------------------------------------------------------------
# Toolchain file
# ---------------------------------------------------------------------------
cat > "$TOOLCHAIN.new" <<'EOF'
# CMake toolchain file: cross-compile for Windows x86_64 with Debian's MinGW-w64
# (posix thread model, which Qt 6 needs for std::thread/std::mutex).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)

set(CMAKE_C_COMPILER   ${TOOLCHAIN_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER  ${TOOLCHAIN_PREFIX}-windres)
set(CMAKE_AR           /usr/bin/${TOOLCHAIN_PREFIX}-ar CACHE FILEPATH "ar")
set(CMAKE_RANLIB       /usr/bin/${TOOLCHAIN_PREFIX}-ranlib CACHE FILEPATH "ranlib")

# The MinGW sysroot plus any -DCMAKE_PREFIX_PATH entries (e.g. the Qt prefix):
# with the ONLY modes below, packages are searched only inside these roots.
set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
if ! cmp -s "$TOOLCHAIN.new" "$TOOLCHAIN" 2>/dev/null; then mv "$TOOLCHAIN.new" "$TOOLCHAIN"; else rm -f "$TOOLCHAIN.new"; fi

# ---------------------------------------------------------------------------
# 3. Configure
# ---------------------------------------------------------------------------
QT_FEATURE_ARGS=(
    # modules not needed by a small Widgets desktop program
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
    -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_opengl_dynamic=OFF -DFEATURE_dynamicgl=OFF
    -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF
    # kept
    -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_testlib=ON -DFEATURE_harfbuzz=ON -DFEATURE_png=ON
    # wintab headers were removed from the dfsg tarball
    -DFEATURE_tabletevent=OFF
    # Windows uses DirectWrite/GDI for fonts; skip the bundled FreeType
    -DFEATURE_freetype=OFF
    # use the bundled 3rdparty copies, never anything found in the MinGW sysroot
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF
    -DFEATURE_system_libb2=OFF -DFEATURE_system_textmarkdownreader=OFF
    -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_pkg_config=OFF
    # image formats: keep png, bmp, xpm (built in); drop the rest
    -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=OFF
    -DFEATURE_imageformat_ppm=OFF -DFEATURE_imageformat_xbm=OFF
    # Debian's cross.patch would otherwise build androiddeployqt for the target
    -DFEATURE_androiddeployqt=OFF
)

mkdir -p "$BUILD"
CONF_STAMP=$BUILD/.winqt-configured
if [ ! -f "$BUILD/build.ninja" ] || [ ! -f "$CONF_STAMP" ] || [ "$TOOLCHAIN" -nt "$CONF_STAMP" ] || [ "$0" -nt "$CONF_STAMP" ]; then
    echo "--- configure ($(date -u +%T))"
    T=$(stamp)
    ( cd "$BUILD" && nice -n 19 cmake -G Ninja "$SRC" \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$HOST_CMAKE_DIR" \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        "${QT_FEATURE_ARGS[@]}" )
    touch "$CONF_STAMP"
    echo "--- configure took $(( $(stamp) - T )) s"
else
    echo "--- already configured ($BUILD/build.ninja)"
fi

# ---------------------------------------------------------------------------
# 4. Build + install
# ---------------------------------------------------------------------------
echo "--- build ($(date -u +%T))"
T=$(stamp)
nice -n 19 cmake --build "$BUILD" --parallel "$JOBS"
echo "--- build took $(( $(stamp) - T )) s"

echo "--- install to $PREFIX (strip=$STRIP)"
if [ "$STRIP" = 1 ]; then
    nice -n 19 cmake --install "$BUILD" --strip
else
    nice -n 19 cmake --install "$BUILD"
fi

# MinGW runtime DLLs next to the Qt DLLs, so $PREFIX/bin is self-contained
GCCDIR=$(dirname "$($TRIPLE-g++-posix -print-libgcc-file-name)")
for f in "$GCCDIR/libstdc++-6.dll" "$GCCDIR/libgcc_s_seh-1.dll" \
         "$($TRIPLE-g++-posix -print-file-name=libwinpthread-1.dll)"; do
    [ -f "$f" ] || { echo "ERROR: runtime DLL not found: $f" >&2; exit 1; }
    dst=$PREFIX/bin/$(basename "$f")
    cp "$f" "$dst.tmp"
    # Debian's libstdc++-6.dll carries debug info (24 MB -> ~2 MB stripped)
    [ "$STRIP" = 1 ] && $TRIPLE-strip --strip-unneeded "$dst.tmp"
    if cmp -s "$dst.tmp" "$dst"; then rm -f "$dst.tmp"; else mv "$dst.tmp" "$dst"; fi
done
# keep a copy of the toolchain file with the prefix
cmp -s "$TOOLCHAIN" "$PREFIX/lib/cmake/mingw-w64-x86_64.cmake" || cp "$TOOLCHAIN" "$PREFIX/lib/cmake/mingw-w64-x86_64.cmake"

echo "--- installed size: $(du -sh "$PREFIX" | cut -f1)"
if [ "$PACK" = 1 ]; then
    TARBALL=$WORK/qt6-mingw-$HOSTUP-x86_64.tar.xz
    if [ ! -f "$TARBALL" ] || [ -n "$(find "$PREFIX" -newer "$TARBALL" -print -quit)" ]; then
        echo "--- packing $TARBALL"
        ( cd "$(dirname "$PREFIX")" && XZ_OPT="-6 -T$JOBS" nice -n 19 tar -cJf "$TARBALL.tmp" "$(basename "$PREFIX")" )
        mv "$TARBALL.tmp" "$TARBALL"
    fi
    echo "--- packed size: $(du -sh "$TARBALL" | cut -f1) ($TARBALL)"
fi
echo "=== $(date -u '+%F %T') done in $(( $(stamp) - T0 )) s"
