#!/usr/bin/env bash
# Runs a command with DISPLAY on a virtual X display of its own (the first free number, picked by the server),
# and stops the server afterwards. TOLVAREN_XVFB tells the tests that the display is theirs to play with.
set -euo pipefail
out=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$out" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$out"' EXIT
for _ in $(seq 200); do
  [ -s "$out" ] && break
  kill -0 "$server" 2>/dev/null || { echo "Xvfb did not start"; exit 1; }
  sleep 0.1
done
[ -s "$out" ] || { echo "Xvfb did not start in time"; exit 1; }
DISPLAY=":$(head -n1 "$out")" TOLVAREN_XVFB=1 "$@"
