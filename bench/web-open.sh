#!/bin/sh
# The visible page on the capacity project of whole_run_bench: open (editor, schematic) and
# 計算開始 to the end, against zef.run alone; ROUNDS (default 5) rounds. Other builds of
# zef.html given after ROUNDS are timed with it, alternated round by round. The file is opened
# SETTLE ms (default 3000) after the page has loaded. Needs the bench build
# (build/capacity_project) and scripts/web.sh first.
set -eu
cd "$(dirname "$0")/.."
rounds=${1:-5}
[ $# -gt 0 ] && shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
build/capacity_project > "$tmp/capacity.dat"
node bench/web_open.mjs "$tmp/capacity.dat" "$rounds" "$@"
