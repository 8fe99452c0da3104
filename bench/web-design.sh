#!/bin/sh
# The sample project's least-cost design in the page against the native zef --design on one
# thread, alternated, ROUNDS (default 7) of each, every one with the same seed and budget of
# EVALUATIONS (default 20000) hydraulic evaluations. The page's time is zef.design in headless
# Chromium from the call to its result (a worker of its own, its module started each time); the
# native time is the whole process. Needs scripts/build.sh and scripts/web.sh first.
set -eu
cd "$(dirname "$0")/.."
node bench/web_design.mjs examples/RAV.DAT "${1:-7}" "${2:-20000}"
