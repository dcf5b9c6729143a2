#!/usr/bin/env bash
# test-beside-build.sh BUILD JOBS COMMAND...
# Runs COMMAND (the Python tests, which need only the module) while the rest of BUILD (the test
# programs) is built beside it at the lowest priority: the compilers take the time the tests spend
# waiting on servers, child processes and limits, and give a core back as soon as a test wants it.
# Fails if either fails; the build's output is kept in BUILD/programs.log and shown if it failed.
set -uo pipefail
build=$1 jobs=$2
shift 2
log=$build/programs.log
nice -n 19 cmake --build "$build" -j "$jobs" >"$log" 2>&1 &
builder=$!
# An interrupted run stops the build too, rather than leave compilers running after it.
trap 'kill "$builder" 2>/dev/null; wait "$builder"; exit 130' INT TERM
"$@"
tested=$?
echo "waiting for the test programs' build (output in $log)"
wait "$builder"
built=$?
trap - INT TERM
if [ "$built" -ne 0 ]; then
  cat "$log"
  echo "the build of the test programs failed"
fi
[ "$tested" -eq 0 ] && [ "$built" -eq 0 ]
