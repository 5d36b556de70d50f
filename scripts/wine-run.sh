#!/bin/sh
# Runs a Windows program under Wine, quietly, in the build's own prefix.
#
#   scripts/wine-run.sh PROGRAM.exe [ARG]...
#   scripts/wine-run.sh --check      says whether Wine runs here, and why not
#
# The prefix is $WINEPREFIX, by default build-windows/wineprefix of this
# tree; it is made on first use (wineboot, without the Mono and Gecko
# installers' dialogs). Wine's own messages are off, no window is opened, and
# the program's exit status is this script's.
#
# Exit status 125 with a message on standard error when Wine cannot run
# here at all: not installed, or a prefix cannot be made. The project
# installs Wine (scripts/install-deps.sh windows), so a test run through
# this script fails then; it is never counted as skipped.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
: "${WINEPREFIX:=$(dirname "$here")/build-windows/wineprefix}"
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY

cannot_run() {
  echo "wine-run: Wine cannot run on this machine: $*" >&2
  exit 125
}

if command -v wine >/dev/null 2>&1; then
  wine=wine
elif [ -x /usr/lib/wine/wine64 ]; then
  wine=/usr/lib/wine/wine64
else
  cannot_run "no wine program (install the Debian packages wine and wine64)"
fi

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # One boot, however many tests start at once.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      if ! wineboot -i >"$WINEPREFIX.boot.log" 2>&1 || ! wineserver -w; then
        echo "wine-run: wineboot failed; its output:" >&2
        cat "$WINEPREFIX.boot.log" >&2
        rm -rf "$WINEPREFIX"
        exit 1
      fi
    fi
  ) 9>"$WINEPREFIX.lock" || cannot_run "no Wine prefix could be made in $WINEPREFIX"
  [ -f "$WINEPREFIX/system.reg" ] || cannot_run "no Wine prefix could be made in $WINEPREFIX"
fi

# The Wine server, and the services that Wine starts with it, stay running
# for 30 seconds after the last program: starting them for each program
# would take seconds each. They are started here with their standard streams
# on /dev/null, so that they do not hold the program's output open (a test
# runner would wait for them). They end by themselves; when they are running
# already, this costs a fraction of a second.
wineserver -p30 </dev/null >/dev/null 2>&1 || true
"$wine" wineboot </dev/null >/dev/null 2>&1 || true

if [ "${1:-}" = "--check" ]; then
  echo "wine-run: $("$wine" --version 2>/dev/null || echo Wine) runs here, in the prefix $WINEPREFIX"
  exit 0
fi

exec "$wine" "$@"
