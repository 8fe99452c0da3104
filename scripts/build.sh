#!/bin/sh
# Configures and builds everything in build/ (the CMake preset "default").
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
