#!/bin/sh
# The capacity project of whole_run_bench in the page against the native zef, on the same
# machine, side by side: ROUNDS (default 15) alternated runs of each, every question
# answered はい. The page's time is zef.run in headless Chromium from the call to its result
# (the worker's module loaded before); the native time is the whole zef process. Other builds
# of zef.html given after ROUNDS are timed in the same rounds. Needs scripts/build.sh and
# scripts/web.sh first.
set -eu
cd "$(dirname "$0")/.."
rounds=${1:-15}
[ $# -gt 0 ] && shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
build/capacity_project > "$tmp/capacity.dat"
node bench/web_speed.mjs "$tmp/capacity.dat" "$rounds" "$@"
