#!/bin/sh
# Builds and runs the benchmarks against the libraries of a build directory
# (default: build). Example: bench/run.sh /work/build-mine 100
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
if [ $# -gt 0 ]; then shift; fi
cmake --build "$build" --target tolvo_formats_json tolvo_time >/dev/null
out="$build/bench"
mkdir -p "$out"
g++ -std=c++2b -O2 -ffp-contract=off -I"$here/../src" "$here/json_read_bench.cpp" \
    "$build/libtolvo_formats_json.a" "$build/libtolvo_time.a" -o "$out/json_read_bench"
"$out/json_read_bench" "$@"
"$out/json_read_bench" "$@" --json2
cmake --build "$build" --target _tolvo >/dev/null
g++ -std=c++2b -O2 -ffp-contract=off -I"$here/../src" "$here/pdf_read_bench.cpp" \
    -Wl,--start-group "$build"/libtolvo_*.a -Wl,--end-group \
    $(pkg-config --libs libqpdf libpcre2-8 icu-uc icu-i18n libfyaml) -o "$out/pdf_read_bench"
"$out/pdf_read_bench" "$@"
