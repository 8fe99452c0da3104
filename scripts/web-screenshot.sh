#!/bin/sh
# Builds the page and retakes its pictures in headless Chromium: docs/web-page.png (the page after
# a run of the sample project, every question answered はい), docs/workbench.png (the sample in the
# editor beside its schematic) and docs/workbench-run.png (the schematic after a run).
set -eu
cd "$(dirname "$0")/.."
sh scripts/web.sh
node web/tests/screenshot.mjs docs/web-page.png
node web/tests/workbench-screenshot.mjs docs/workbench.png docs/workbench-run.png
echo "wrote docs/web-page.png, docs/workbench.png and docs/workbench-run.png"
