#!/bin/sh
# Builds the terminal program (only it and what it needs, not the tests) and runs it on the
# bundled sample project, answering はい to every question; the report is written to
# examples/出力結果.txt. Extra arguments go to zef.
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh zef
exec build/zef --yes "$@" examples/RAV.DAT
