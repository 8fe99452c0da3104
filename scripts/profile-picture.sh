#!/bin/sh
# Builds the program and redraws docs/profile-loop6.png, the picture of the README: the grade
# profile of loop 6 of the sample project on its last puddling day (代かき３日目), with its
# pressure-reducing valve, rendered from the PDF that `zef --profiles` draws.
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh zef
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
build/zef --yes --output "$tmp/report.txt" --profiles "$tmp/profiles" examples/RAV.DAT > /dev/null
mkdir -p docs
pdftoppm -png -r 80 -singlefile "$tmp/profiles/period4-loop6.pdf" docs/profile-loop6
echo "wrote docs/profile-loop6.png"
