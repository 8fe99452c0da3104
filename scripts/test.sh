#!/bin/sh
# Builds everything and runs all tests: the C++ tests, then the page zef.html in headless
# Chromium and Firefox against the native program.
set -eu
cd "$(dirname "$0")/.."
# Everything both builds need in one installation; the scripts below then find nothing missing.
sh scripts/install-deps.sh emscripten chromium firefox-esr
sh scripts/build.sh
ctest --preset default -j "$(nproc)"
sh scripts/web.sh
cd web
npm test
