#!/usr/bin/env bash
# Runs the GoogleTest programs (the fuzz targets over their seeds and saved
# findings among them) and pytest of a sanitizer build, and fails when a test
# fails or any of them wrote a sanitizer report (memory error, leak,
# undefined behaviour, or a crash). SANITIZE_PYTEST=0 skips the pytest half.
set -uo pipefail
build=${1:?build dir}
clang=${2:-clang-19}
jobs=${3:-2}
root=$(cd "$(dirname "$0")/.." && pwd)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

common="halt_on_error=1:handle_abort=1:log_path=$logs/report"
export UBSAN_OPTIONS="print_stacktrace=1:$common"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
# ASan reads only an llvm symbolizer (it refuses addr2line); llvm-19 provides it.
symbolizer=$(command -v llvm-symbolizer-19 || true)
[ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH="$symbolizer"

failed=()
ASAN_OPTIONS="detect_leaks=1:$common" \
  ctest --test-dir "$build" -j "$jobs" --output-on-failure 2>&1 | tail -n 80
[ "${PIPESTATUS[0]}" -eq 0 ] || failed+=(ctest)

if [ "${SANITIZE_PYTEST:-1}" != 0 ]; then
  # The interpreter is not instrumented: it gets the shared runtime preloaded,
  # and its own allocations are not leak-checked. The bounded-memory tests read
  # their process's peak, which would also hold the blocks the allocator keeps
  # back after a free (256 MiB by default) to catch later uses of them.
  runtime=$("$clang" -print-file-name=libclang_rt.asan-x86_64.so)
  ASAN_OPTIONS="detect_leaks=0:quarantine_size_mb=32:$common" LD_PRELOAD="$runtime" \
    PYTHONPATH="$root/$build/python" "${PYTHON:-/usr/bin/python3}" \
    -m pytest -q -n "$jobs" -p no:cacheprovider "$root/tests/python" 2>&1 | tail -n 40
  [ "${PIPESTATUS[0]}" -eq 0 ] || failed+=(pytest)
fi

shopt -s nullglob
reports=("$logs"/report.*)
if [ ${#reports[@]} -ne 0 ]; then
  echo "sanitizer reports: ${#reports[@]}"
  for r in "${reports[@]}"; do echo "== $r"; head -n 60 "$r"; done
  exit 1
fi
if [ ${#failed[@]} -ne 0 ]; then
  echo "sanitizer build: tests failed in ${failed[*]}"
  exit 1
fi
echo "sanitizers: no reports, every test passed"
