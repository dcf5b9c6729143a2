// Reads a generated JSON document of about 100 MB (or a given JSON file) into
// the node arena and reports the reading speed in MB/s (1 MB = 10^6 bytes),
// best of a few runs. The file is read into memory before the clock starts.
// Usage: json_read_bench [megabytes | file.json] [--json2]

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "formats/json/reader.h"

namespace {

// Records of mixed members: keys repeat, strings of several lengths (some
// escaped, some not ASCII), integers, floats, booleans, nulls, nested arrays.
std::string generate(std::size_t target_bytes) {
    std::string out;
    out.reserve(target_bytes + 4096);
    out += "[\n";
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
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
        char* end = nullptr;
        std::size_t n = static_cast<std::size_t>(std::strtoul(argv[i], &end, 10));
        if (std::strcmp(argv[i], "--json2") == 0)
            json2 = true;
        else if (end != argv[i] && *end == '\0')
            mb = n;
        else
            path = argv[i];
    }
    std::string text;
    if (path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::printf("cannot read %s\n", path);
            return 1;
        }
        std::ostringstream all;
        all << in.rdbuf();
        text = std::move(all).str();
    } else {
        text = generate(mb * 1000 * 1000);
    }
    // Wall time, and the thread's CPU time, which other work on the machine disturbs less.
    auto cpu_now = [] {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    };
    double best = 0;
    double best_cpu = 0;
    std::size_t nodes = 0;
    for (int run = 0; run < 5; ++run) {
        auto start = std::chrono::steady_clock::now();
        double cpu_start = cpu_now();
        auto doc = tolvo::json::read_json(text, json2);
        double cpu_seconds = cpu_now() - cpu_start;
        auto stop = std::chrono::steady_clock::now();
        if (!doc) {
            std::printf("read failed: %s\n", doc.error().text().c_str());
            return 1;
        }
        nodes = doc->arena.size();
        double seconds = std::chrono::duration<double>(stop - start).count();
        double rate = static_cast<double>(text.size()) / 1e6 / seconds;
        double cpu_rate = static_cast<double>(text.size()) / 1e6 / cpu_seconds;
        if (rate > best) best = rate;
        if (cpu_rate > best_cpu) best_cpu = cpu_rate;
    }
    std::printf("json%s: %zu bytes, %zu nodes, %.0f MB/s (%.0f MB/s of CPU time)\n", json2 ? "2" : "", text.size(),
                nodes, best, best_cpu);
    return 0;
}
