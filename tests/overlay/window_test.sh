#!/bin/sh
# ostrevin-host --window under Xvfb, used by a person through the X server:
# the console window reads a switch, the mouse ticks it in the settings
# window, and the console reads it again.
#
#   window_test.sh HOST
# Exit status 77 (skipped) only when Xvfb cannot start at all.
set -u
host=$1
work=$(mktemp -d)
xvfb_pid=""
host_pid=""
cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- host output:"; cat "$work/out" 2>/dev/null
  echo "--- host errors:"; cat "$work/err" 2>/dev/null
  exit 1
}

# Waits until the command succeeds, trying N times 0.1 s apart.
poll_for() {
  limit=$1
  shift
  tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ "$tries" -ge "$limit" ] && return 1
    sleep 0.1
  done
}
poll() { poll_for 300 "$@"; }
quick_poll() { poll_for 30 "$@"; }

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIP: Xvfb is not installed"; exit 77
fi
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
if ! poll test -s "$work/display" || ! kill -0 "$xvfb_pid" 2>/dev/null; then
  echo "SKIP: Xvfb cannot start:"; cat "$work/xvfb.log"; exit 77
fi
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY

# Where the switch is: the window lays the overlay out as the headless host does.
where=$("$host" -c "plugin load Quorbel" -c "ui open Quorbel" -c 'ui where "Enable plugin for blue"') ||
  fail "the host could not locate the switch"
set -- $(echo "$where" | sed 's/^.*: //; s/(.*//')
x=$1 y=$2

"$host" --window -c "plugin load Quorbel" -c "ui open Quorbel" >"$work/out" 2>"$work/err" </dev/null &
host_pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --classname '^ostrevin-host$' | head -n1)
[ -n "$window" ] || fail "no window appeared"
xdotool windowfocus --sync "$window" || fail "cannot focus the window"

ask() {  # types a console line into the console window's input line
  xdotool type --delay 20 "$1" && xdotool key Return
}
seen() { grep -qx "$1" "$work/out"; }

# Asks LINE until the console window prints ANSWER, up to ten times: until
# the window has the keyboard (a loaded machine is slow to map and focus it,
# and a click hands the settings window the keyboard for a moment), the
# first keys of a question may go nowhere.
ask_until() {
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    ask "$1"
    quick_poll seen "$2" && return 0
  done
  return 1
}

ask_until "quorbel_enabled_blue" 'quorbel_enabled_blue = "0"' || fail "the console window did not answer"
# As a person does: the mouse comes to rest on the switch, then clicks.
xdotool mousemove --window "$window" "$x" "$y" || fail "xdotool could not move the mouse"
sleep 0.3
xdotool click 1 || fail "xdotool could not click"
ask_until "quorbel_enabled_blue" 'quorbel_enabled_blue = "1"' || fail "the click did not switch blue on"
echo "PASS: the switch was ticked with the mouse and read back through the console"
