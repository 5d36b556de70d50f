#!/bin/sh
# One step of a front-door target (make demo, make windows) shown as one
# line: what it does, then "ok" or what went wrong. The command's own output
# goes to LOG, and is shown only when the step fails, or as it comes with
# V=1 in the environment.
#
#   scripts/step.sh LOG "WHAT IT DOES" COMMAND [ARGUMENT...]
set -u
log=${1:?usage: step.sh LOG WHAT COMMAND...}
what=${2:?usage: step.sh LOG WHAT COMMAND...}
shift 2

if [ "${V:-0}" = 1 ]; then
  echo "== $what"
  exec "$@"
fi

mkdir -p "$(dirname "$log")"
printf '%s ... ' "$what"
if "$@" > "$log" 2>&1; then
  echo ok
  exit 0
else
  status=$?
  echo "failed (exit status $status); its output, also in $log:"
  cat "$log"
  exit "$status"
fi
