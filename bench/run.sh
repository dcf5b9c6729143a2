#!/bin/sh
# Builds and runs the benchmarks against the libraries of a build directory
# (default: build). Example: bench/run.sh /work/build-mine 100
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
if [ $# -gt 0 ]; then shift; fi
cmake --build "$build" --target tolvo_formats_json tolvo_formats_xml tolvo_core_adapter tolvo_core \
    tolvo_core_encoding_tables tolvo_time >/dev/null
out="$build/bench"
mkdir -p "$out"
g++ -std=c++2b -O2 -ffp-contract=off -I"$here/../src" "$here/json_read_bench.cpp" \
    "$build/libtolvo_formats_json.a" "$build/libtolvo_time.a" -o "$out/json_read_bench"
g++ -std=c++2b -O2 -ffp-contract=off -I"$here/../src" "$here/xml_read_bench.cpp" \
    -Wl,--start-group "$build/libtolvo_formats_xml.a" "$build/libtolvo_core_adapter.a" "$build/libtolvo_core.a" \
    "$build/libtolvo_core_encoding_tables.a" "$build/libtolvo_time.a" -Wl,--end-group \
    -licuuc -licui18n -lpcre2-8 -o "$out/xml_read_bench"
"$out/json_read_bench" "$@"
"$out/json_read_bench" "$@" --json2
"$out/xml_read_bench" "$@"
