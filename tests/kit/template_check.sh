#!/bin/sh
# The plugin template as a developer takes it: copied out of the tree,
# configured with its own preset against an installed SDK, built, its console
# script run by the SDK's host and compared with the output it expects, and
# the module validated with every check passing (JUnit report written too).
#
#   template_check.sh PRESET SDK HOST SOURCE_DIR WORK_DIR [CMAKE_ARGUMENT...]
# PRESET is linux or windows; SDK the installed SDK's prefix; HOST the
# command that runs the SDK's host program.
set -eu
preset=$1 sdk=$2 host=$3 source=$4 work=$5
shift 5
cmake=${CMAKE:-cmake}

fail() { echo "template ($preset): $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
cp -R "$source/examples/plugin-template" "$work/greeter"
rm -rf "$work/greeter/build"
cd "$work/greeter"

case "$preset" in
    windows) OSTREVIN_WINDOWS_SDK=$sdk module=build/windows/plugins/Greeter.dll ;;
    *) OSTREVIN_SDK=$sdk module=build/linux/plugins/Greeter.so ;;
esac
export OSTREVIN_SDK=${OSTREVIN_SDK:-} OSTREVIN_WINDOWS_SDK=${OSTREVIN_WINDOWS_SDK:-}

"$cmake" --preset "$preset" "$@" >"$work/configure.log" 2>&1 \
    || { cat "$work/configure.log"; fail "does not configure against $sdk"; }
"$cmake" --build --preset "$preset" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "does not build"; }
[ -f "$module" ] || fail "no $module"
if grep -n "warning" "$work/build.log"; then
    fail "the build warns"
fi

# The script's output, line for line as the template expects it.
mkdir -p "$work/data"
$host --plugins "$(dirname "$module")" --data "$work/data" greeter.cfg >"$work/script.out" 2>"$work/script.err" \
    || { cat "$work/script.err"; fail "the script failed"; }
tr -d '\r' <"$work/script.out" >"$work/script.txt"
diff -u greeter.expected "$work/script.txt" || fail "the script's output is not greeter.expected"
[ ! -s "$work/script.err" ] || { cat "$work/script.err"; fail "the script wrote errors or notes"; }

# Every check passes: none failed, none skipped.
$host validate "$module" --junit "$work/validate.xml" >"$work/validate.out" 2>&1 \
    || { cat "$work/validate.out"; fail "validate failed"; }
tr -d '\r' <"$work/validate.out" >"$work/validate.txt"
grep -Eq '^[1-9][0-9]* passed, 0 failed$' "$work/validate.txt" \
    || { cat "$work/validate.txt"; fail "not every check passed"; }
grep -q '<testsuite' "$work/validate.xml" || fail "validate --junit wrote no report"
echo "template ($preset): built, script as expected, $(tail -n 1 "$work/validate.txt")"
