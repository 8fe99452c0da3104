#!/bin/sh
# Builds the page and retakes docs/web-page.png: zef.html in headless Chromium after a run of
# the sample project, every question answered はい.
set -eu
cd "$(dirname "$0")/.."
sh scripts/web.sh
node web/tests/screenshot.mjs docs/web-page.png
echo "wrote docs/web-page.png"
