#!/bin/sh
# Runs many load, use and unload cycles of the plugin in the host under
# valgrind's memcheck: any error, or anything definitely or indirectly lost,
# fails. Usage: scripts/valgrind.sh [BUILD_DIR]
set -eu
build="${1:-build}"
cd "$(dirname "$0")/.."
root=$(pwd)
cd tests/valgrind
valgrind --quiet --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect \
  --errors-for-leak-kinds=definite,indirect --track-origins=yes \
  "$root/$build/bin/ostrevin-host" cycles.cfg > /dev/null
echo "valgrind: 40 load, use and unload cycles, no error, nothing lost"
