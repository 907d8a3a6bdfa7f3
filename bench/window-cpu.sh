#!/usr/bin/env bash
# The CPU time the game uses in Grind under a virtual display over 20 seconds: the game started with a
# scratch database, a new character made and set to Grind by clicks (xdotool), then 20 s measured from
# /proc. Needs xvfb-run, xdotool and bc. A screenshot of frame 2100 shows where it was.
# Usage: bench/window-cpu.sh EXE [SCREENSHOT.bmp]
set -u
exe=$1; shot=${2:-}
dir=$(mktemp -d /tmp/tvwin-XXXXXX)
export TOLVAREN_DB=$dir/saves.db SDL_AUDIODRIVER=dummy HOME=$dir XDG_DATA_HOME=$dir
xvfb-run -a -s '-screen 0 1024x768x24' bash -c '
  exe=$1; shot=$2; dir=$3
  args=()
  [ -n "$shot" ] && args=(--screenshot "$shot" --screenshot-frame 2100)
  "$exe" "${args[@]}" >"$dir/out.log" 2>&1 &
  pid=$!
  sleep 4
  win=$(xdotool search --sync --name Tolvaren | head -1)
  click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 0.7; }
  click 512 543   # Begin
  click 672 116   # slot 1
  click 512 696   # Play
  sleep 1
  click 870 26    # the mode tab
  click 795 78    # Grind
  sleep 2
  t0=$(awk "{print \$14+\$15}" /proc/$pid/stat)
  sleep 20
  t1=$(awk "{print \$14+\$15}" /proc/$pid/stat)
  hz=$(getconf CLK_TCK)
  echo "cpu over 20 s: $(echo "($t1-$t0)/$hz" | bc -l | cut -c1-5) s = $(echo "($t1-$t0)/$hz/20*100" | bc -l | cut -c1-5) % of a core"
  sleep 8
  kill $pid 2>/dev/null; wait $pid 2>/dev/null
' _ "$exe" "$shot" "$dir"
rm -rf "$dir"
