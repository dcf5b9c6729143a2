#!/bin/sh
# Builds and runs the benchmarks against the libraries of a build directory
# (default: build). Example: bench/run.sh /work/build-mine 100
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
if [ $# -gt 0 ]; then shift; fi
cmake --build "$build" >/dev/null
out="$build/bench"
mkdir -p "$out"
# Every unit library in one group: each benchmark takes only the objects it needs.
libs="-Wl,--start-group $(ls "$build"/libtolvo_*.a | tr '\n' ' ') -Wl,--end-group -licuuc -licui18n -lpcre2-8 -lfyaml -lcrypto -lstemmer -lgumbo -lcurl"
g++ -std=c++2b -O2 -ffp-contract=off -I"$here/../src" "$here/json_read_bench.cpp" $libs -o "$out/json_read_bench"
g++ -std=c++2b -O2 -ffp-contract=off -I"$here/../src" "$here/xml_read_bench.cpp" $libs -o "$out/xml_read_bench"
g++ -std=c++2b -O2 -ffp-contract=off -I"$here/../src" "$here/csv_read_bench.cpp" $libs -o "$out/csv_read_bench"
g++ -std=c++2b -O2 -ffp-contract=off -I"$here/../src" "$here/html_read_bench.cpp" $libs -o "$out/html_read_bench"
"$out/json_read_bench" "$@"
"$out/json_read_bench" "$@" --json2
"$out/xml_read_bench" "$@"
"$out/csv_read_bench" "$@"
"$out/html_read_bench" "$@"
g++ -std=c++2b -O2 -ffp-contract=off -I"$here/../src" "$here/lusp_read_bench.cpp" $libs -o "$out/lusp_read_bench"
"$out/lusp_read_bench" "$@"
g++ -std=c++2b -O2 -ffp-contract=off -I"$here/../src" "$here/pdf_read_bench.cpp" $libs -lqpdf -o "$out/pdf_read_bench"
"$out/pdf_read_bench" "$@"
g++ -std=c++2b -O2 -ffp-contract=off -I"$here/../src" "$here/codec_bench.cpp" $libs -o "$out/codec_bench"
"$out/codec_bench"
g++ -std=c++2b -O2 -ffp-contract=off -I"$here/../src" "$here/collation_bench.cpp" $libs -o "$out/collation_bench"
"$out/collation_bench"
g++ -std=c++2b -O2 -ffp-contract=off -I"$here/../src" "$here/time_pattern_bench.cpp" $libs -o "$out/time_pattern_bench"
"$out/time_pattern_bench"
g++ -std=c++2b -O2 -ffp-contract=off -I"$here/../src" "$here/code_parse_bench.cpp" $libs -ltree-sitter -o "$out/code_parse_bench"
"$out/code_parse_bench"
g++ -std=c++2b -O2 -ffp-contract=off -I"$here/../src" "$here/text_cite_bench.cpp" $libs -o "$out/text_cite_bench"
"$out/text_cite_bench"
g++ -std=c++2b -O2 -ffp-contract=off -I"$here/../src" "$here/segment_bench.cpp" $libs -o "$out/segment_bench"
"$out/segment_bench"
g++ -std=c++2b -O2 -ffp-contract=off -I"$here/../src" "$here/xml_tokenize_bench.cpp" $libs -o "$out/xml_tokenize_bench"
"$out/xml_tokenize_bench"
g++ -std=c++2b -O2 -ffp-contract=off -I"$here/../src" "$here/tei_import_bench.cpp" $libs -o "$out/tei_import_bench"
"$out/tei_import_bench"
