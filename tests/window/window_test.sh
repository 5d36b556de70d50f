#!/bin/sh
# ostrevin-host --window under Xvfb, used by a person through the X server:
# lines typed fast into the console window, its history and completion, the
# Plugins window's buttons, a switch ticked with the mouse; and without a
# display, a clear refusal.
#
#   window_test.sh HOST VERSION      (VERSION: the plugin's, as `plugin list` shows it)
# The host runs once, and everything it prints on standard output is
# compared with what the steps must print, line for line. The test waits
# once for the window to be ready (its -c lines have run) and once, at the
# end, for its last line; every step in between must work the first time.
# Xvfb and xdotool are installed with the window's packages
# (scripts/install-deps.sh ui): where they are missing or Xvfb cannot
# start, the test fails, saying so; it is never skipped.
set -u
host=$1
version=$2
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

# Waits until the command succeeds, up to SECONDS (a bound for a host that
# hangs; a slow one, built with the sanitizers, takes a while).
wait_for() {
  limit=$(($1 * 10))
  shift
  tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ "$tries" -ge "$limit" ] && return 1
    sleep 0.1
  done
}

# Without a display the host says so and stops, running none of its lines.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 "$host" --window -c "echo ran" \
  >"$work/out" 2>"$work/err" </dev/null || status=$?
[ "$status" -eq 2 ] || fail "without a display the host ended with status $status, not 2"
grep -q "cannot open a window: there is no display" "$work/err" || fail "without a display the host did not say so"
[ ! -s "$work/out" ] || fail "without a display the host ran its lines"
echo "ok: without a display the host says so and exits with status 2"

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed (scripts/install-deps.sh ui installs it)"
done
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
if ! wait_for 30 test -s "$work/display" || ! kill -0 "$xvfb_pid" 2>/dev/null; then
  echo "--- Xvfb's output:"; cat "$work/xvfb.log"; fail "Xvfb cannot start"
fi
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY

# Where the switch is: the window lays out the settings window as the
# headless host does.
where=$("$host" -c "plugin load Quorbel" -c "ui open Quorbel" -c 'ui where "Enable plugin for blue"') ||
  fail "the host could not locate the switch"
set -- $(echo "$where" | sed 's/^.*: //; s/(.*//')
switch_x=$1 switch_y=$2

# No plugin is loaded: the Plugins window loads Quorbel from the plugins
# folder. The -c lines say where its buttons are.
mkdir "$work/data"
: >"$work/out"
# The history of an earlier run, as the prompt or the window left it.
printf 'echo from the last run\n' >"$work/data/history"
# Built with the sanitizers, the window's host leaves leak checking to the
# other tests: the D-Bus library that SDL loads keeps allocations that
# nothing frees (SDL leaves dbus_shutdown to the program, and even it leaves
# some), reported at exit as the program's.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$host" --window --data "$work/data" -c "window where Quorbel/Load" -c "window where Quorbel/Settings" \
  -c "echo ready" >"$work/out" 2>"$work/err" </dev/null &
host_pid=$!
wait_for 60 grep -qx ready "$work/out" || fail "the window did not come up"
window=$(xdotool search --onlyvisible --classname '^ostrevin-host$' | head -n1)
[ -n "$window" ] || fail "no window is shown"
xdotool windowfocus --sync "$window" || fail "cannot focus the window"
button() { sed -n "s|^$1: \([0-9]*\) \([0-9]*\) .*|\1 \2|p" "$work/out"; }
load=$(button Quorbel/Load)
settings=$(button Quorbel/Settings)
[ -n "$load" ] && [ -n "$settings" ] || fail "the Plugins window has no Load or Settings button for Quorbel"

# Each line typed at once, with no pause between the keys or the lines.
line() { xdotool type --delay 0 "$1" && xdotool key --delay 0 Return; }
keys() { xdotool key --delay 0 "$@"; }
click() { xdotool mousemove --window "$window" $1 click 1; }

keys Up Return                     # the earlier run's line
for n in 1 2 3 4 5; do line "echo fast $n"; done
xdotool type --delay 0 "echo fixd" && keys BackSpace && line "ed"
keys Up Up Return                  # echo fast 5
keys Up Up Up Down Return          # echo fixed
xdotool type --delay 0 "ech" && keys Tab && line "tab done"
click "$load"
click "$settings"
line "ui text"
xdotool type --delay 0 "quorbel_scale_b" && keys Tab && line "2.5"
xdotool type --delay 0 "quorbel_en" && keys Tab && xdotool type --delay 0 "o" && keys Tab && line "1"
line "quorbel_scale_blue"
line "quorbel_enabled_orange"
xdotool mousemove --window "$window" "$switch_x" "$switch_y" click 1
line "quorbel_enabled_blue"
line "plugin list"
click "$load"                      # Unload, where Load was
line "plugin list"
line "echo end of test"

wait_for 120 grep -qx "end of test" "$work/out" || fail "the window did not run every line"
# quit, typed into the console window, ends the host normally.
line "quit"
status=0
wait "$host_pid" || status=$?
host_pid=""
[ "$status" -eq 0 ] || fail "the host ended with status $status after closing the window"

cat >"$work/expected" <<EOF
ready
from the last run
fast 1
fast 2
fast 3
fast 4
fast 5
fixed
fast 5
fixed
tab done
I would recommend a value between 0.8 and 1.6x inclusive. Outside that range the hitboxes and physics are sometimes messed up.
[ ] Enable plugin for blue
{ 1.0 } Scale for blue
[ Apply for blue ]
--------------------------------
[ ] Enable plugin for orange
{ 1.0 } Scale for orange
[ Apply for orange ]
quorbel_scale_blue = "2.5"
quorbel_enabled_orange = "1"
quorbel_enabled_blue = "1"
Quorbel $version "This plugins lets you change the scale of all the cars in the lobby"
end of test
EOF
grep -v '^Quorbel/' "$work/out" >"$work/got"
diff -u "$work/expected" "$work/got" >"$work/diff" || { cat "$work/diff"; fail "the window's lines printed other than typed"; }
[ ! -s "$work/err" ] || fail "the window reported errors"
grep -qx 'quorbel_scale_blue "2.5"' "$work/data/config.cfg" || fail "the settings were not saved on closing"
# The history is kept for the next run: the earlier run's line first, then
# what was typed, up to quit.
[ "$(head -n1 "$work/data/history")" = "echo from the last run" ] || fail "the history lost the earlier run's line"
grep -qx 'echo tab done' "$work/data/history" || fail "the history did not keep a completed line"
[ "$(tail -n1 "$work/data/history")" = "quit" ] || fail "the history does not end with the last line typed"
echo "PASS: fast keys, history, completion, the Plugins window and the mouse, each the first time"
