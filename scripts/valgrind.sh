#!/bin/sh
# Runs the host under valgrind's memcheck: many load, use and unload cycles
# of the plugin, then the overlay with a screenshot (Mesa's EGL, off
# screen). Any error, or anything definitely or indirectly lost, fails.
# tests/valgrind/loader.supp silences only the system loader's word-wise
# reads while Mesa loads its driver (matched on the whole stack, hence 40
# callers).
# Usage: scripts/valgrind.sh [BUILD_DIR]
set -eu
build="${1:-build}"
cd "$(dirname "$0")/.."
root=$(pwd)
memcheck() {
  valgrind --quiet --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect \
    --errors-for-leak-kinds=definite,indirect --track-origins=yes --num-callers=40 \
    --suppressions="$root/tests/valgrind/loader.supp" "$@"
}
cd tests/valgrind
memcheck "$root/$build/bin/ostrevin-host" cycles.cfg > /dev/null
echo "valgrind: 40 load, use and unload cycles, no error, nothing lost"

picture=$(mktemp -d)
trap 'rm -rf "$picture"' EXIT
memcheck "$root/$build/bin/ostrevin-host" screenshot.cfg -c "screenshot $picture/overlay.png" > /dev/null
test -s "$picture/overlay.png" || { echo "valgrind: the screenshot was not written"; exit 1; }
echo "valgrind: the overlay and a screenshot, no error, nothing lost"
