#!/usr/bin/env bash
# Builds the status bar's photographer and runs it on a virtual display: the window after each
# case its status bar must tell truly, one picture each. Usage: scripts/status_screenshots.sh [OUT]
set -euo pipefail
cd "$(dirname "$0")/.."

command -v xvfb-run >/dev/null || { echo "xvfb-run is missing: apt-get install xvfb" >&2; exit 1; }

build=${SKERRIVEL_BUILD_DIR:-build}
out=$(realpath -m "${1:-screenshots/status}")
mkdir -p "$out"
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j2 --target skerrivel_status_bar_shots >/dev/null
xvfb-run -a -s "-screen 0 1280x800x24" "$build/tests/app/skerrivel_status_bar_shots" "$out"
