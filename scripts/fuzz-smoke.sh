#!/usr/bin/env bash
# Runs every fuzz target for a bounded time (FUZZ_SECONDS, default 60) on a
# scratch copy of its seeds and saved findings, FUZZ_PARALLEL (default half
# the cores, at least two) at a time; fails when any target crashed, leaked,
# timed out or broke a sanitizer check. FUZZ_TOTAL_SECONDS, when given, bounds
# the whole run instead: each target gets its share of that time (at most
# FUZZ_SECONDS, at least one second).
set -uo pipefail
build=${1:?build dir}
seconds=${FUZZ_SECONDS:-60}
half=$(( $(nproc) / 2 ))
parallel=${FUZZ_PARALLEL:-$(( half > 2 ? half : 2 ))}
root=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
targets=()
for t in "$build"/fuzz/*_fuzz; do
  targets+=("$t")
done
if [ ${#targets[@]} -eq 0 ]; then echo "no fuzz targets in $build/fuzz"; exit 1; fi
if [ -n "${FUZZ_TOTAL_SECONDS:-}" ]; then
  # The targets run in rounds of $parallel; a round takes the seconds of one target.
  rounds=$(( (${#targets[@]} + parallel - 1) / parallel ))
  share=$(( FUZZ_TOTAL_SECONDS / rounds ))
  [ "$share" -lt "$seconds" ] && seconds=$share
  [ "$seconds" -lt 1 ] && seconds=1
  echo "fuzz smoke: ${#targets[@]} targets, $parallel at a time, $seconds s each"
fi
# ASan reads only an llvm symbolizer (it refuses addr2line); llvm-19 provides it.
symbolizer=$(command -v llvm-symbolizer-19 || true)
[ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH="$symbolizer"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_one() {
  local t=$1 name
  name=$(basename "$t")
  mkdir -p "$work/$name" "$work/$name.artifacts"
  local seeds
  for seeds in "$root/fuzz/corpus/${name%_fuzz}" "$root/fuzz/regressions/${name%_fuzz}"; do
    [ -d "$seeds" ] && cp -r "$seeds"/. "$work/$name"/
  done
  if "$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$work/$name.artifacts/" "$work/$name" >"$work/$name.log" 2>&1; then
    echo "$name: ok, $(grep -Eo 'Done [0-9]+ runs in [0-9]+ second' "$work/$name.log" | tail -1)"
  else
    echo "$name: FAILED"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$work/$name.log" | head -n 10
    # The inputs that failed outlive the scratch folder, to be saved as findings.
    mkdir -p "$build/fuzz-findings/${name%_fuzz}"
    cp "$work/$name.artifacts"/* "$build/fuzz-findings/${name%_fuzz}/" 2>/dev/null
    echo "inputs kept in $build/fuzz-findings/${name%_fuzz}/"
    tail -n 40 "$work/$name.log"
    return 1
  fi
}

status=0
pids=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$parallel" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
