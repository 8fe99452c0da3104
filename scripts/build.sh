#!/bin/sh
# Configures and builds in build/ (the CMake preset "default"): the targets named as arguments
# (zef, zef-gui, ...) and what they need, or everything (the tests and the benchmarks too).
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake --preset default >/dev/null
if [ $# -gt 0 ]; then
  cmake --build --preset default -j "$(nproc)" --target "$@"
else
  cmake --build --preset default -j "$(nproc)"
fi
