// The near-limit anchors of bench/json_vs_peers.py: the three jobs over
// simdjson's DOM, each a plain loop over the parsed document, or with
// --ondemand over its On Demand reader, which parses only as the loop asks.
// It prints the answer in the digest form the benchmark compares across all
// systems.
// Usage: simdjson_peer [--ondemand] count|project|group FILE

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <simdjson.h>

namespace {

using Projected = std::vector<std::pair<std::int64_t, std::string_view>>;

void print_project(const Projected& records) {
    std::uint64_t id_sum = 0, name_bytes = 0;
    for (const auto& [id, name] : records) {
        id_sum += static_cast<std::uint64_t>(id);
        name_bytes += name.size();
    }
    std::printf("%zu %llu %llu\n", records.size(), static_cast<unsigned long long>(id_sum),
                static_cast<unsigned long long>(name_bytes));
}

void print_group(const std::unordered_map<std::string_view, std::uint64_t>& counts) {
    for (const auto& [key, n] : counts)
        std::printf("%.*s %llu\n", static_cast<int>(key.size()), key.data(), static_cast<unsigned long long>(n));
}

int run_dom(std::string_view job, const char* path) {
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    if (auto error = parser.load(path).get(doc)) {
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
        Projected records;
        for (simdjson::dom::element item : items)
            if (double(item["price"]) > 50) records.emplace_back(int64_t(item["id"]), std::string_view(item["name"]));
        print_project(records);
    } else if (job == "group") {
        std::unordered_map<std::string_view, std::uint64_t> counts;
        for (simdjson::dom::element item : items) ++counts[std::string_view(item["category"])];
        print_group(counts);
    } else {
        std::fprintf(stderr, "unknown job\n");
        return 2;
    }
    return 0;
}

// On Demand reads each record's members in the order the file has them; the
// strings it gives stay valid while the parser and its document live.
int run_ondemand(std::string_view job, const char* path) {
    simdjson::padded_string json;
    if (auto error = simdjson::padded_string::load(path).get(json)) {
        std::fprintf(stderr, "%s\n", simdjson::error_message(error));
        return 1;
    }
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document doc = parser.iterate(json);
    simdjson::ondemand::array items = doc["items"].get_array();
    if (job == "count") {
        std::uint64_t n = 0;
        for (auto item : items)
            if (double(item["price"]) > 50) ++n;
        std::printf("%llu\n", static_cast<unsigned long long>(n));
    } else if (job == "project") {
        Projected records;
        for (auto item : items) {
            simdjson::ondemand::object record = item.get_object();
            std::int64_t id = record["id"];
            std::string_view name = record["name"];
            if (double(record["price"]) > 50) records.emplace_back(id, name);
        }
        print_project(records);
    } else if (job == "group") {
        std::unordered_map<std::string_view, std::uint64_t> counts;
        for (auto item : items) ++counts[std::string_view(item["category"])];
        print_group(counts);
    } else {
        std::fprintf(stderr, "unknown job\n");
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool ondemand = argc == 4 && std::strcmp(argv[1], "--ondemand") == 0;
    if (argc != 3 && !ondemand) {
        std::fprintf(stderr, "usage: simdjson_peer [--ondemand] count|project|group FILE\n");
        return 2;
    }
    return ondemand ? run_ondemand(argv[2], argv[3]) : run_dom(argv[1], argv[2]);
}
