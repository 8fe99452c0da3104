#!/bin/sh
# Records the expected output of the golden tests anew: runs build/zef (or $ZEF) on every
# tests/data/golden/*.dat and writes <name>.report (the report as written) and
# <name>.transcript (standard output, every time of day masked as in tests/golden_test.cpp);
# then the CSV tables of period 1 of tree_devices into tests/data/export (tests/export_test.cpp).
# Check the new files by hand before committing them.
set -eu
cd "$(dirname "$0")/.."
zef=${ZEF:-build/zef}
if [ ! -x "$zef" ]; then
    echo "regen-golden: $zef not found; build first (sh scripts/build.sh)" >&2
    exit 1
fi
zef=$(cd "$(dirname "$zef")" && pwd)/$(basename "$zef")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for data in tests/data/golden/*.dat; do
    name=${data%.dat}
    status=0
    (cd "$tmp" && "$zef" --yes --output report "$OLDPWD/$data" < /dev/null > stdout.txt) || status=$?
    if [ "$status" -ne 0 ]; then
        echo "regen-golden: $data: exit status $status" >&2
        tail -5 "$tmp/stdout.txt" >&2
        exit 1
    fi
    cp "$tmp/report" "$name.report"
    sed -E 's/[0-9]{1,2}:[0-9]{2}:[0-9]{2}/0:00:00/g' "$tmp/stdout.txt" > "$name.transcript"
    echo "recorded $name"
done
mkdir -p tests/data/export
(cd "$tmp" && rm -rf csv && "$zef" --yes --output report --csv csv "$OLDPWD/tests/data/golden/tree_devices.dat" < /dev/null > /dev/null)
for table in nodes pipes; do
    cp "$tmp/csv/period1-$table.csv" "tests/data/export/tree_devices-period1-$table.csv"
done
echo "recorded tests/data/export/tree_devices-period1-*.csv"
