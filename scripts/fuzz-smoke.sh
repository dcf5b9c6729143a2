#!/usr/bin/env bash
# Runs every fuzz target for a bounded time on a scratch copy of its seeds;
# fails on the first crash, leak or timeout.
set -euo pipefail
build=${1:?build dir}
seconds=${FUZZ_SECONDS:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
targets=("$build"/fuzz/*_fuzz)
if [ ${#targets[@]} -eq 0 ]; then echo "no fuzz targets"; exit 0; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for t in "${targets[@]}"; do
  name=$(basename "$t")
  mkdir -p "$work/$name"
  seeds="$root/fuzz/corpus/${name%_fuzz}"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work/$name"/ 2>/dev/null || true
  if "$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$work/" "$work/$name" >"$work/$name.log" 2>&1; then
    echo "$name: $(grep -Eo 'Done [0-9]+ runs in [0-9]+ second' "$work/$name.log" | tail -1)"
  else
    echo "$name: FAILED"; tail -40 "$work/$name.log"; status=1
  fi
done
exit $status
