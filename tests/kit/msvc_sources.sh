#!/bin/sh
# What MSVC rejects stays out of the sources that it builds: no GCC-only
# attribute, builtin or pragma outside the SDK's export macros
# (sdk/ostrevin/export.h) and the POSIX-only files.
#
#   msvc_sources.sh SOURCE_DIR
set -eu
cd "$1"
folders="sdk Quorbel host examples"
# A folder that is not there would read as clean.
for folder in $folders; do
    if [ ! -d "$folder" ]; then
        echo "msvc: no folder $folder in $1 to look through" >&2
        exit 1
    fi
done
# grep's status 1 is "nothing found"; 2, a file it could not read, is an error.
found=$(grep -rnE '__attribute__|__builtin_|#[[:space:]]*pragma[[:space:]]+GCC|__PRETTY_FUNCTION__|__typeof__' \
    $folders --include='*.h' --include='*.cpp') || [ $? = 1 ] || { echo "msvc: grep could not read the sources" >&2; exit 1; }
found=$(printf '%s\n' "$found" | grep -v '^sdk/ostrevin/export\.h:' | grep -v '_posix\.' || true)
if [ -n "$found" ]; then
    printf '%s\n' "$found"
    echo "msvc: the lines above use what MSVC rejects; put them behind a macro of sdk/ostrevin/export.h" >&2
    exit 1
fi
echo "msvc: the sources keep to what MSVC takes"
