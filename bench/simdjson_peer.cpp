// The near-limit anchor of bench/json_vs_peers.py: the three jobs over
// simdjson's DOM, each a plain loop over the parsed document. It prints the
// answer in the digest form the benchmark compares across all systems.
// Usage: simdjson_peer count|project|group FILE

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <simdjson.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: simdjson_peer count|project|group FILE\n");
        return 2;
    }
    std::string_view job = argv[1];
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    if (auto error = parser.load(argv[2]).get(doc)) {
        std::fprintf(stderr, "%s\n", simdjson::error_message(error));
        return 1;
    }
    simdjson::dom::array items = doc["items"].get_array();
    if (job == "count") {
        std::uint64_t n = 0;
        for (simdjson::dom::element item : items)
            if (double(item["price"]) > 50) ++n;
        std::printf("%llu\n", static_cast<unsigned long long>(n));
    } else if (job == "project") {
        std::vector<std::pair<std::int64_t, std::string_view>> records;
        for (simdjson::dom::element item : items)
            if (double(item["price"]) > 50) records.emplace_back(int64_t(item["id"]), std::string_view(item["name"]));
        std::uint64_t id_sum = 0, name_bytes = 0;
        for (const auto& [id, name] : records) {
            id_sum += static_cast<std::uint64_t>(id);
            name_bytes += name.size();
        }
        std::printf("%zu %llu %llu\n", records.size(), static_cast<unsigned long long>(id_sum),
                    static_cast<unsigned long long>(name_bytes));
    } else if (job == "group") {
        std::unordered_map<std::string_view, std::uint64_t> counts;
        for (simdjson::dom::element item : items) ++counts[std::string_view(item["category"])];
        for (const auto& [key, n] : counts)
            std::printf("%.*s %llu\n", static_cast<int>(key.size()), key.data(), static_cast<unsigned long long>(n));
    } else {
        std::fprintf(stderr, "unknown job\n");
        return 2;
    }
    return 0;
}
