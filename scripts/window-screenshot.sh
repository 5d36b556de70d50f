#!/bin/sh
# Takes docs/host.md's picture of `ostrevin-host --window` (docs/window.png):
# the window under Xvfb, used through the X server with xdotool, pictured by
# the host's own `screenshot` command typed into its console window.
#
#   scripts/window-screenshot.sh [HOST] [PNG]     (from the top folder, after make build)
set -eu
host=${1:-build/bin/ostrevin-host}
png=${2:-docs/window.png}
work=$(mktemp -d)
xvfb_pid=""
host_pid=""
cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
until [ -s "$work/display" ]; do sleep 0.1; done
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY

: >"$work/out"
"$host" --window --plugins build/plugins -c "plugin load Quorbel" -c "match create" -c "player add Ada blue" -c "player add Bo blue" \
  -c "player add Cy orange" -c "quorbel_enabled_blue 1" -c "quorbel_scale_blue 1.6" -c "countdown" \
  -c "ui open Quorbel" -c "echo ready" >"$work/out" 2>&1 </dev/null &
host_pid=$!
until grep -qx ready "$work/out"; do sleep 0.1; done
window=$(xdotool search --onlyvisible --classname '^ostrevin-host$' | head -n1)
xdotool windowfocus --sync "$window"
# A completion that lists its candidates, then the picture.
xdotool type --delay 0 "quorbel_" && xdotool key --delay 0 Tab
xdotool key --delay 0 ctrl+a BackSpace
xdotool type --delay 0 "screenshot $png" && xdotool key --delay 0 Return
xdotool type --delay 0 "echo done" && xdotool key --delay 0 Return
until grep -qx done "$work/out"; do sleep 0.1; done
echo "wrote $png"
