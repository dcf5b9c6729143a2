// Fact vaults: the first byte picks the reader. 0: a fact blob; 1: a state
// blob; 2: a state reference and an ISO-8601 date; otherwise the rest builds a
// vault: records split at NUL bytes, each stored as a blob under its own
// BLAKE3 name with a true meta file (a record beginning with '!' gets a meta
// file of the record's own bytes instead), and the head naming the last
// record. The vault opens or fails with a message, and every node of what
// opens (a bounded number of them) answers its locator, name, traits,
// properties, metadata, value and links.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "core/codec/digest.h"
#include "relational/corvanel/adapter/adapter.h"
#include "libs/domivel/blake3.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvo;

constexpr std::size_t kMaxRecords = 32;
constexpr std::size_t kMaxNodes = 400;
constexpr std::array<std::string_view, 12> kProperties{"at",   "hash", "n-facts", "previous", "id",   "mime",
                                                       "blob", "size", "paths",   "mtime",    "kind", "core/path"};
constexpr std::array<std::string_view, 6> kMetadata{"seq", "n-facts", "short", "n-paths", "first-at", "state"};

void write(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string hex(std::string_view bytes) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

void build(const fs::path& top, std::string_view input) {
    const fs::path deposita = top / "cella" / "deposita";
    fs::create_directories(deposita);
    fs::create_directories(top / "cella" / "pinakes");
    std::string last;
    std::size_t records = 0;
    for (std::size_t at = 0; at <= input.size() && records < kMaxRecords; ++records) {
        const std::size_t end = std::min(input.find('\0', at), input.size());
        const std::string_view record = input.substr(at, end - at);
        at = end + 1;
        const domivel::Blake3Digest digest = domivel::blake3(record);
        last = hex(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
        fs::create_directories(deposita / last);
        write(deposita / last / "bytes", record);
        if (record.starts_with('!')) {
            write(deposita / last / "meta", record.substr(1));
        } else {
            const Sha256Digest sha = sha256(record);
            write(deposita / last / "meta",
                  "size " + std::to_string(record.size()) + "\nsha256 " +
                      hex(std::string_view(reinterpret_cast<const char*>(sha.data()), sha.size())) + "\n");
        }
        if (end == input.size()) break;
    }
    write(top / "cella" / "pinakes" / "head", last);
}

void walk(const corvanel::CorvanelAdapter& adapter) {
    std::vector<NodeId> pending{adapter.root()};
    std::size_t seen = 0;
    while (!pending.empty() && seen++ < kMaxNodes) {
        const NodeId node = pending.back();
        pending.pop_back();
        (void)adapter.locator(node);
        (void)adapter.name(node);
        (void)adapter.traits(node);
        for (std::string_view p : kProperties) (void)adapter.property(node, p);
        for (std::string_view k : kMetadata) (void)adapter.metadata(node, k);
        (void)adapter.default_value(node);
        (void)adapter.links(node);
        (void)adapter.backlinks(node);
        (void)adapter.children_named(node, "current");
        for (NodeId child : adapter.children(node)) pending.push_back(child);
    }
    (void)adapter.quantifier_bound();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0]) {
        case 0: (void)corvanel::parse_fact(rest); return 0;
        case 1: (void)corvanel::parse_state(rest); return 0;
        case 2:
            (void)corvanel::parse_state_ref(rest);
            (void)corvanel::parse_iso8601_ns(rest);
            (void)corvanel::normalize_path(rest);
            return 0;
        default: break;
    }
    const fs::path top = fs::temp_directory_path() / ("tolvo_fuzz_vault_" + std::to_string(::getpid()));
    std::error_code ec;
    fs::remove_all(top, ec);
    build(top, rest);
    if (auto adapter = corvanel::CorvanelAdapter::open(top.string(), DecodeOptions{})) walk(*adapter);
    else (void)adapter.error().message();
    fs::remove_all(top, ec);
    return 0;
}
