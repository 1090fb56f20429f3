#!/usr/bin/env bash
# Builds the Debian package from the install rules, in build-deb/, with Debian's hardening flags.
# Prints the path of the .deb. Extra arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
KORL_BUILD_DIR=build-deb scripts/build.sh -DKORL_BUILD_TESTS=OFF -DKORL_BUILD_BENCH=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" "$@"
rm -f build-deb/*.deb
(cd build-deb && cpack -G DEB >/dev/null)
ls "$PWD"/build-deb/*.deb
