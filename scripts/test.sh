#!/bin/sh
# Builds everything and runs all tests: the C++ tests, then the page zef.html in headless
# Chromium and Firefox against the native program.
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh
(cd build && ctest --output-on-failure -j "$(nproc)")
sh scripts/web.sh
cd web
npm test
