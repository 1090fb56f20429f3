#!/usr/bin/env bash
# Installs the Debian packages that are missing. Runs as root, or through sudo when it is there.
#   scripts/setup.sh          what building and running the program and the demo need
#   scripts/setup.sh --package   that, plus what building the Debian package needs
#   scripts/setup.sh --test   all of that, plus what only the test command needs
set -euo pipefail

# Building and running.
packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n qt6-qpa-plugins libgl-dev
  libhidapi-dev libudev-dev
  libqt6sql6-sqlite libqt6sql6-psql # the ledger's database drivers
  libpq-dev # cutting a statement the line's database never answers
  fonts-wine
)
# Building the Debian package: dpkg-shlibdeps, and file, with which CPack finds the binaries.
package_packages=(
  dpkg-dev file
)
# Only the test command: each stage adds what it needs.
test_packages=(
  ccache
  g++-mingw-w64-x86-64-posix mingw-w64-tools icoutils wine64 # the Windows build under Wine
  python3 # the Wine prefix's copy of Tahoma (scripts/wine-tahoma.py)
  xvfb x11-utils xdotool imagemagick # window checks on an X server
  lintian desktop-file-utils appstream # package checks
  clang-14 libclang-rt-14-dev # fuzz targets
  postgresql # the shared ledger's suite against a real server
  clang-format-14 # the format check
  poppler-utils # the shift report read back: pdftotext, and pdftoppm for a look at a page
  nsis osslsigncode openssl # the Windows installer and its signature
  python3-pytest python3-setuptools python3-wheel python3-pip # the service's Python client: wheel and suite
  at-spi2-core gir1.2-atspi-2.0 python3-gi dbus-bin # the station window read and driven through AT-SPI
)

case "${1:-}" in
--package) packages+=("${package_packages[@]}") ;;
--test) packages+=("${package_packages[@]}" "${test_packages[@]}") ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: run as root or install sudo" >&2; exit 1; }
  as_root=(sudo)
fi
echo "setup: installing ${missing[*]}"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
