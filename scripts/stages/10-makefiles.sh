#!/usr/bin/env bash
# The build under CMake's default generator (Unix Makefiles), from a fresh folder (build-make):
# Ninja makes an output's folder for every rule, Make does not, so a rule that writes into a
# folder nothing made fails here only. Builds the custom rules' outputs (manual pages, change log,
# bash completion) and korlctl, which runs during the build; the libraries come from ccache.
set -euo pipefail
cd "$(dirname "$0")/../.."
export CCACHE_BASEDIR="$PWD"
dir=build-make
# Fresh every time: folders left by an earlier run would hide a missing one.
rm -rf "$dir"
KORL_GENERATOR="Unix Makefiles" KORL_BUILD_DIR=$dir \
  KORL_BUILD_TARGETS="korl_compressed_docs korlctl korlctl-completion" \
  scripts/build.sh >/dev/null
echo "makefiles: manual pages, change log, korlctl and its completion built with Unix Makefiles"
