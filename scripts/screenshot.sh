#!/bin/sh
# Builds the program and retakes docs/main-window.png: the main window after a run of the
# sample project, drawn on Qt's offscreen platform (no display needed).
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh main_window_screenshot
mkdir -p docs
QT_QPA_PLATFORM=offscreen build/main_window_screenshot docs/main-window.png
echo "wrote docs/main-window.png"
