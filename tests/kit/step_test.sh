#!/bin/sh
# The front door's steps (scripts/step.sh, as make demo and make windows run
# them): a step that works is one line, a failing one shows its output and
# keeps its exit status, and V=1 shows everything as it comes.
#
#   step_test.sh SOURCE_DIR WORK_DIR
set -u
step=$1/scripts/step.sh work=$2
rm -rf "$work"
mkdir -p "$work"
failures=0

# case NAME V EXPECTED_STATUS EXPECTED_OUTPUT COMMAND...
check() {
    name=$1 v=$2 want_status=$3 want=$4
    shift 4
    got=$(V=$v "$step" "$work/logs/$name.log" "building it" "$@" 2>&1)
    status=$?
    if [ "$status" != "$want_status" ] || [ "$got" != "$want" ]; then
        printf 'step %s: status %s, output:\n%s\nwanted status %s, output:\n%s\n' \
            "$name" "$status" "$got" "$want_status" "$want" >&2
        failures=$((failures + 1))
    fi
}

check works 0 0 "building it ... ok" sh -c 'echo gmake: Entering directory; echo noise >&2'
check fails 0 3 "building it ... failed (exit status 3); its output, also in $work/logs/fails.log:
compiling
error: no such file" sh -c 'echo compiling; echo "error: no such file" >&2; exit 3'
check verbose 1 0 "== building it
gmake: Entering directory" sh -c 'echo gmake: Entering directory'
check verbose-fails 1 2 "== building it
broken" sh -c 'echo broken; exit 2'

[ "$(cat "$work/logs/works.log")" = "gmake: Entering directory
noise" ] || { echo "step works: the log does not hold the step's output" >&2; failures=$((failures + 1)); }

[ "$failures" = 0 ] && echo "step: ok"
exit "$failures"
