#!/bin/bash
# Cross-compile Qt 6.4.2 qtbase (QtCore, QtGui, QtWidgets, QtTest, QtSql with
# the SQLite and ODBC drivers, QtNetwork, "windows" QPA plugin) for Windows
# x86_64 with MinGW-w64 on Debian 12, from Debian's own qt6-base source package.
# Host tools (moc, rcc, uic, ...) come from Debian's qt6-base-dev /
# qt6-base-dev-tools, which must be the same Qt version (6.4.2).
# SQLite: the +dfsg qt6-base tarball has no bundled copy, so Debian's own sqlite3
# source package is compiled for MinGW as a static library (libsqlite3.a), which
# Qt's sqlite driver links and which is installed into the kit with its headers.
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
#          TARBALL=$WORK/qt6.4.2-mingw64.tar.xz (the packed kit)
#          KIT_PREFIX=/opt/qt6-mingw  KIT_SRC=/opt/qt6-mingw-src: in the packed
#          copy, text files name these instead of $PREFIX and $WORK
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
KIT_PREFIX=${KIT_PREFIX:-/opt/qt6-mingw}
KIT_SRC=${KIT_SRC:-/opt/qt6-mingw-src}
SQLBUILD=$WORK/build-sqlite3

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
      gcc make tcl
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
# 2b. SQLite: Debian's sqlite3 source package -> static libsqlite3.a for MinGW
# ---------------------------------------------------------------------------
# Same compile-time options as Debian's libsqlite3-0 (debian/rules CFLAGS plus
# what its configure flags --enable-fts4/-fts5/-math/-threadsafe/-load-extension
# add), so SQL that works with the Linux build works on Windows too.
SQLITE_DEFS="-DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA
 -DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_FTS4 -DSQLITE_ENABLE_FTS5
 -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1 -DSQLITE_ENABLE_UNLOCK_NOTIFY
 -DSQLITE_OMIT_LOOKASIDE=1 -DSQLITE_ENABLE_DBSTAT_VTAB -DSQLITE_ALLOW_ROWID_IN_VIEW
 -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 -DSQLITE_ENABLE_LOAD_EXTENSION -DSQLITE_ENABLE_JSON1
 -DSQLITE_ENABLE_MATH_FUNCTIONS -DSQLITE_LIKE_DOESNT_MATCH_BLOBS -DSQLITE_THREADSAFE=1
 -DSQLITE_ENABLE_FTS3_TOKENIZER=1 -DSQLITE_USE_URI=1 -DSQLITE_MAX_SCHEMA_RETRY=25
 -DSQLITE_ENABLE_PREUPDATE_HOOK -DSQLITE_ENABLE_SESSION -DSQLITE_ENABLE_STMTVTAB
 -DSQLITE_MAX_VARIABLE_NUMBER=250000"
SQLITE_DEFS=$(echo $SQLITE_DEFS)    # one line
SQLITE_CFLAGS="-O2 -fno-strict-aliasing"
SQLHOSTVER=$(dpkg-query -W -f='${Version}' libsqlite3-0 2>/dev/null || true)   # e.g. 3.40.1-2+deb12u2
SQLSRC=$(ls -d "$WORK"/sqlite3-[0-9]* 2>/dev/null | head -1 || true)
if [ -z "$SQLSRC" ] || [ ! -f "$SQLSRC/configure" ]; then
    echo "--- apt-get source sqlite3${SQLHOSTVER:+=$SQLHOSTVER}"
    apt-get -q source "sqlite3${SQLHOSTVER:+=$SQLHOSTVER}" 2>&1 | nourl || apt-get -q source sqlite3 2>&1 | nourl
    SQLSRC=$(ls -d "$WORK"/sqlite3-[0-9]* 2>/dev/null | head -1 || true)
fi
if [ -z "$SQLSRC" ] || [ ! -f "$SQLSRC/configure" ]; then
    echo "ERROR: no sqlite3 source tree in $WORK" >&2
    exit 1
fi
SQLVER=$(cat "$SQLSRC/VERSION")
SQLPKGVER=$(cd "$SQLSRC" && dpkg-parsechangelog -S Version 2>/dev/null || echo "?")
echo "--- sqlite3 source tree: $SQLSRC (SQLite $SQLVER, Debian $SQLPKGVER)"
mkdir -p "$SQLBUILD"
# (a) the amalgamation (sqlite3.c/.h), generated on the build machine with the
#     host gcc + tclsh.  The options go to configure too: the parser is generated
#     with them (e.g. SQLITE_ENABLE_UPDATE_DELETE_LIMIT changes the grammar).
AMALG=$SQLBUILD/amalgamation
AMALG_KEY="$SQLSRC $SQLITE_DEFS"
if [ ! -f "$AMALG/sqlite3.c" ] || [ ! -f "$AMALG/sqlite3.h" ] || [ "$(cat "$AMALG/.winqt-key" 2>/dev/null)" != "$AMALG_KEY" ]; then
    echo "--- sqlite3: generate the amalgamation ($(date -u +%T))"
    T=$(stamp)
    rm -rf "$AMALG"; mkdir -p "$AMALG"
    ( cd "$AMALG" && nice -n 19 "$SQLSRC/configure" --disable-shared --disable-tcl --disable-readline \
          --enable-threadsafe --enable-load-extension --enable-json --enable-fts4 --enable-fts5 --enable-math \
          CFLAGS="$SQLITE_CFLAGS $SQLITE_DEFS" >configure.out 2>&1 \
      || { tail -30 configure.out; exit 1; } )
    ( cd "$AMALG" && nice -n 19 make -j"$JOBS" sqlite3.c sqlite3.h >make.out 2>&1 || { tail -30 make.out; exit 1; } )
    [ -f "$AMALG/sqlite3.c" ] && [ -f "$AMALG/sqlite3.h" ] || { echo "ERROR: no sqlite3 amalgamation" >&2; exit 1; }
    echo "$AMALG_KEY" > "$AMALG/.winqt-key"
    echo "--- sqlite3 amalgamation took $(( $(stamp) - T )) s"
else
    echo "--- sqlite3 amalgamation already generated"
fi
# (b) compile it for Windows: one object file in a static library
LIBSQL=$SQLBUILD/libsqlite3.a
SQL_KEY="$TRIPLE-gcc-posix $SQLITE_CFLAGS $SQLITE_DEFS"
if [ ! -f "$LIBSQL" ] || [ "$AMALG/sqlite3.c" -nt "$LIBSQL" ] || [ "$(cat "$SQLBUILD/.winqt-key" 2>/dev/null)" != "$SQL_KEY" ]; then
    echo "--- sqlite3: compile libsqlite3.a for $TRIPLE ($(date -u +%T))"
    T=$(stamp)
    nice -n 19 $TRIPLE-gcc-posix $SQLITE_CFLAGS $SQLITE_DEFS -c "$AMALG/sqlite3.c" -o "$SQLBUILD/sqlite3.o"
    rm -f "$LIBSQL.tmp"
    $TRIPLE-ar rcs "$LIBSQL.tmp" "$SQLBUILD/sqlite3.o"
    mv "$LIBSQL.tmp" "$LIBSQL"
    echo "$SQL_KEY" > "$SQLBUILD/.winqt-key"
    echo "--- sqlite3 compile took $(( $(stamp) - T )) s"
else
    echo "--- libsqlite3.a up to date"
fi
# (c) into the kit before Qt is configured, so Qt's sqlite driver links the
#     copy the kit ships (and nothing refers to the build folder)
instfile() {  # instfile SRC DST: copy only if different (keeps mtimes stable)
    mkdir -p "$(dirname "$2")"
    cmp -s "$1" "$2" || install -m 644 "$1" "$2"
}
instfile "$AMALG/sqlite3.h"          "$PREFIX/include/sqlite3.h"
instfile "$SQLSRC/src/sqlite3ext.h"    "$PREFIX/include/sqlite3ext.h"
instfile "$LIBSQL"                   "$PREFIX/lib/libsqlite3.a"
printf '%s\n' "SQLite $SQLVER (public domain), from Debian's sqlite3 source package $SQLPKGVER," \
    "compiled for $TRIPLE as a static library (lib/libsqlite3.a, headers in include/) with:" \
    "  $TRIPLE-gcc-posix $SQLITE_CFLAGS" "  $SQLITE_DEFS" > "$SQLBUILD/BUILDINFO.txt"
instfile "$SQLBUILD/BUILDINFO.txt"   "$PREFIX/doc/sqlite3/BUILDINFO.txt"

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
    # Qt SQL: SQLite driver (the static libsqlite3.a from step 2b, which is in
    # the kit) and ODBC driver (MinGW's odbc32); no other database drivers
    -DFEATURE_sql=ON -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=ON
    -DSQLite3_INCLUDE_DIR="$PREFIX/include" -DSQLite3_LIBRARY="$PREFIX/lib/libsqlite3.a"
    -DFEATURE_sql_odbc=ON
    -DFEATURE_sql_psql=OFF -DFEATURE_sql_mysql=OFF -DFEATURE_sql_db2=OFF
    -DFEATURE_sql_ibase=OFF -DFEATURE_sql_oci=OFF
    # Qt Network without OpenSSL; TLS through Windows' own Schannel (tls plugin)
    -DFEATURE_network=ON -DINPUT_openssl=no -DFEATURE_openssl=OFF
    -DFEATURE_schannel=ON -DFEATURE_brotli=OFF -DFEATURE_libproxy=OFF
    # modules not needed by a small Widgets desktop program
    -DFEATURE_dbus=OFF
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

for f in bin/Qt6Sql.dll bin/Qt6Network.dll plugins/sqldrivers/qsqlite.dll plugins/sqldrivers/qsqlodbc.dll \
         include/sqlite3.h lib/libsqlite3.a; do
    [ -f "$PREFIX/$f" ] || { echo "ERROR: not installed: $f" >&2; exit 1; }
done

echo "--- installed size: $(du -sh "$PREFIX" | cut -f1)"
if [ "$PACK" = 1 ]; then
    TARBALL=${TARBALL:-$WORK/qt$HOSTUP-mingw64.tar.xz}
    if [ ! -f "$TARBALL" ] || [ -n "$(find "$PREFIX" -newer "$TARBALL" -print -quit)" ]; then
        # Pack a copy in which text files (CMake/pkg-config/prl/pri files,
        # target_qt.conf) name $KIT_PREFIX and $KIT_SRC instead of this
        # machine's $PREFIX and $WORK.  CMake consumers do not depend on these
        # paths; binaries are left as they are.
        STAGE=$WORK/pack
        KITDIR=$STAGE/$(basename "$PREFIX")
        echo "--- staging $KITDIR (text files: $PREFIX -> $KIT_PREFIX, $WORK -> $KIT_SRC)"
        rm -rf "$STAGE"; mkdir -p "$STAGE"
        cp -a "$PREFIX" "$KITDIR"
        sedesc() { printf '%s' "$1" | sed 's/[][\.*^$#/]/\\&/g'; }
        n=0
        while IFS= read -r -d '' f; do
            sed -i -e "s#$(sedesc "$PREFIX")#$KIT_PREFIX#g" -e "s#$(sedesc "$WORK")#$KIT_SRC#g" "$f"
            n=$((n + 1))
        done < <(grep -rlIZF -e "$PREFIX" -e "$WORK" "$KITDIR" || true)
        echo "--- scrubbed $n text files"
        left=$(grep -rlIF -e "$PREFIX" -e "$WORK" "$KITDIR" || true)
        [ -z "$left" ] || { echo "ERROR: build paths left in: $left" >&2; exit 1; }
        echo "--- packing $TARBALL"
        ( cd "$STAGE" && XZ_OPT="-6 -T$JOBS" nice -n 19 tar -cJf "$TARBALL.tmp" "$(basename "$PREFIX")" )
        mv "$TARBALL.tmp" "$TARBALL"
        rm -rf "$STAGE"
    fi
    echo "--- packed size: $(du -sh "$TARBALL" | cut -f1) ($TARBALL)"
    echo "--- sha256: $(sha256sum "$TARBALL" | cut -d' ' -f1)"
fi
echo "=== $(date -u '+%F %T') done in $(( $(stamp) - T0 )) s"
