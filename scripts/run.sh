#!/usr/bin/env bash
# Builds the program and starts it: the README's first command.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

if [ -x build/app/skerrivel ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display here. Run the window under a virtual display:"
    echo "  xvfb-run -a build/app/skerrivel"
    echo "or pick values out without a window:"
    echo "  build/cli/skerrivel-cli --help"
    exit 0
  fi
  exec build/app/skerrivel "$@"
fi
exec build/cli/skerrivel-cli --help
