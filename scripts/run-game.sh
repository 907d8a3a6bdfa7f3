#!/usr/bin/env bash
# Builds the game and runs it in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVAREN_APP=ON -DTOLVAREN_BENCH=ON -DTOLVAREN_SANITIZE=OFF >/dev/null
cmake --build build -j"$(nproc)" --target tolvaren
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${SDL_VIDEODRIVER:-}" != "offscreen" ]; then
  echo "There is no display to open the game's window on."
  echo "Run it from a desktop session, or under a virtual display: xvfb-run -s '-screen 0 1024x768x24' scripts/run-game.sh"
  exit 1
fi
exec build/tolvaren "$@"
