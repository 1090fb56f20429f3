#!/usr/bin/env bash
# The suites whose code crosses threads (controller, the writers' shared pool, exchange and
# connection, hidapi backend, simulator, demo, soak, the module link, korlctl's parallel batch,
# the station's workers, per-unit values and identify) in a ThreadSanitizer build (build-tsan). Options per suite: tests/CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")/../.."
export QT_QPA_PLATFORM=offscreen
export CCACHE_BASEDIR="$PWD"
suites='tst_devicecontroller|tst_hidwritepool|tst_exchange|tst_connection|tst_hidapibackend|tst_modulesimulator|tst_democonsole|tst_demoprocess|tst_simulatorpanel|tst_soak|tst_modulelink|tst_korlctl|tst_station|tst_unitvalues|tst_identify'
# Only these suites and the demo program that tst_demoprocess starts; 900 s each, as they run
# several times slower here.
KORL_BUILD_TARGETS="${suites//|/ } korl-configurator-demo" KORL_BUILD_DIR=build-tsan scripts/build.sh \
  -DKORL_SANITIZE_THREAD=ON -DKORL_BUILD_BENCH=OFF -DKORL_TEST_TIMEOUT=900
ctest --test-dir build-tsan --output-on-failure -R "^($suites)\$"
