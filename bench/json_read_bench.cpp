// Reads a generated JSON document of about 100 MB (or a given JSON file) into
// the node arena and reports the reading speed in MB/s (1 MB = 10^6 bytes),
// best of a few runs. The file is read into memory before the clock starts.
// Usage: json_read_bench [megabytes | file.json] [--json2]

#include <cstdio>
#include <cstring>
#include <string>

#include "bench_input.h"
#include "formats/json/reader.h"

namespace {

// Records of mixed members: keys repeat, strings of several lengths (some
// escaped, some not ASCII), integers, floats, booleans, nulls, nested arrays.
std::string generate(std::size_t target_bytes) {
    std::string out;
    out.reserve(target_bytes + 4096);
    out += "[\n";
    BenchRandom next;
    for (std::size_t i = 0; out.size() < target_bytes; ++i) {
        if (i) out += ",\n";
        std::uint64_t r = next();
        out += "  {\"id\": " + std::to_string(i) + ", \"name\": \"user" + std::to_string(r % 100000) +
               "\", \"email\": \"someone" + std::to_string(r % 977) + "@example.org\", \"score\": " +
               std::to_string(static_cast<double>(r % 1000000) / 1000.0) + ", \"active\": " +
               ((r & 1) ? "true" : "false") + ", \"parent\": null, \"tags\": [\"alpha\", \"beta\", \"gamma" +
               std::to_string(r % 13) + "\"], \"note\": \"line one\\nline two \\\"quoted\\\" caf\\u00e9 \xC3\xA9t\xC3\xA9\"" +
               ", \"pos\": {\"x\": " + std::to_string(static_cast<std::int64_t>(r % 20001) - 10000) +
               ", \"y\": -" + std::to_string(r % 777) + ".25e-3}}";
    }
    out += "\n]\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mb = 100;
    const char* path = nullptr;
    bool json2 = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json2") == 0)
            json2 = true;
        else if (!read_megabytes(argv[i], mb))
            path = argv[i];
    }
    const std::optional<std::string> input = bench_text(path, mb, generate);
    if (!input) return 1;
    const std::string& text = *input;
    BenchRates rates;
    const auto doc = best_rates(text, [&] { return tolvo::json::read_json(text, json2); }, rates);
    if (!doc) {
        std::printf("read failed: %s\n", doc.error().text().c_str());
        return 1;
    }
    std::printf("json%s: %zu bytes, %zu nodes, %.0f MB/s (%.0f MB/s of CPU time)\n", json2 ? "2" : "", text.size(),
                doc->arena.size(), rates.wall, rates.cpu);
    return 0;
}
