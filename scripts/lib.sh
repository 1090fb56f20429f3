# Helpers the build and test scripts share. Sourced, never run:
#   . "$(dirname "$0")/lib.sh"   (or ../lib.sh from scripts/stages/)
# Expects the repository root as the current folder.

# The project's version, from the top project() line (e.g. 1.0.7.15).
korl_version() {
  local v
  v=$(sed -n 's/^project(korl-configurator VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  [ -n "$v" ] || { echo "no project version in $PWD/CMakeLists.txt" >&2; return 1; }
  echo "$v"
}

# CMake arguments that put ccache in front of the compilers, where the test set-up installed it:
# it makes rebuilds of the several build folders cheap. Sets the array KORL_LAUNCHER.
korl_ccache_launcher() {
  KORL_LAUNCHER=()
  if command -v ccache >/dev/null 2>&1; then
    KORL_LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
}

# Starts an X server of our own on a free display; sets DISPLAY and KORL_XVFB_PID, or fails
# with a message when the server did not come up within 10 s. The caller ends it
# (kill "$KORL_XVFB_PID"). $1: a scratch folder; $2: screen size (1280x1024x24).
korl_start_xvfb() {
  local scratch=$1 screen=${2:-1280x1024x24}
  rm -f "$scratch/display"
  Xvfb -displayfd 5 -screen 0 "$screen" -nolisten tcp 5>"$scratch/display" 2>/dev/null &
  KORL_XVFB_PID=$!
  local _
  for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    kill -0 "$KORL_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$scratch/display" ]; then
    kill "$KORL_XVFB_PID" 2>/dev/null || true
    KORL_XVFB_PID=
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=:$(cat "$scratch/display")
}

# Wine as Debian's wine64 package installs it (the Windows stages run the programs under it).
KORL_WINE=/usr/lib/wine/wine64
KORL_WINESERVER=/usr/lib/wine/wineserver

# Makes a Wine prefix of our own in $1, exports WINEPREFIX, WINEDEBUG and WINEDLLOVERRIDES, and
# starts one wineserver for every run that follows (-p: it stays until korl_wine_stop), so each
# program starts without Wine's start-up. No menu entries are made in our home. A display the
# programs need must be set first: the server keeps the one it started with.
# The prefix gets the Tahoma of korl_wine_tahoma, so that windows lay out as on Windows.
korl_wine_start() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  mkdir -p "$WINEPREFIX"
  "$KORL_WINESERVER" -p
  "$KORL_WINE" wineboot --init >/dev/null 2>&1
  korl_wine_tahoma
}

# Puts copies of Wine's own Tahoma (fonts-wine) made by scripts/wine-tahoma.py into the prefix's
# Fonts folder, registered as Windows registers its Tahoma: Wine then lays text out in it with
# Windows' widths (its own copy, auto-hinted, is wider), and bold in bold (its own bold outlines
# are regular). Nothing is shipped: the program asks for
# Tahoma and finds it. Programs started later in the prefix see it; a running one does not.
korl_wine_tahoma() {
  local fonts=/usr/share/wine/fonts face name file bold
  local key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts'
  for face in "Tahoma:tahoma.ttf:" "Tahoma Bold:tahomabd.ttf:--bold"; do
    IFS=: read -r name file bold <<<"$face"
    [ -f "$fonts/$file" ] || { echo "korl_wine_tahoma: $fonts/$file missing (fonts-wine)" >&2; return 1; }
    python3 scripts/wine-tahoma.py $bold "$fonts/$file" "$WINEPREFIX/drive_c/windows/Fonts/$file" ||
      return 1
    "$KORL_WINE" reg add "$key" /v "$name (TrueType)" /d "$file" /f >/dev/null 2>&1 || return 1
  done
}

# Ends the wineserver of the prefix $1 and every program still running in it; quiet when there
# is none (a cleanup trap calls it whether or not korl_wine_start ran).
korl_wine_stop() {
  WINEPREFIX=$1 "$KORL_WINESERVER" -k 2>/dev/null || true
}
