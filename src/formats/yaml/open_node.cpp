#include "formats/yaml/open_node.h"

namespace tolvo::yaml {

namespace {

constexpr std::size_t kScanLimit = 16;

std::optional<std::size_t> member_position(const OpenNode& n, std::string_view key) {
    if (n.index) {
        std::uint32_t at = n.index->find(key, n.index_keys);
        if (at == json::kNoNode) return std::nullopt;
        return at;
    }
    for (std::size_t i = 0; i < n.value.members.size(); ++i)
        if (n.value.members[i].first == key) return i;
    return std::nullopt;
}

// Appends a member whose key is new, making the map once the mapping
// outgrows a scan.
void append_member(OpenNode& n, std::string key, json::JsonValue value) {
    n.value.members.emplace_back(std::move(key), std::move(value));
    if (n.index) {
        n.index->intern(n.value.members.back().first, n.index_keys);
        return;
    }
    if (n.value.members.size() <= kScanLimit) return;
    n.index = std::make_unique<json::KeyIndex>();
    for (const auto& member : n.value.members) n.index->intern(member.first, n.index_keys);
}

}  // namespace

void set_member(OpenNode& mapping, std::string key, json::JsonValue value) {
    if (auto at = member_position(mapping, key)) {
        mapping.value.members[*at].second = std::move(value);
        return;
    }
    append_member(mapping, std::move(key), std::move(value));
}

void merge_members(OpenNode& mapping, const json::JsonValue& source) {
    for (const auto& [key, value] : source.members)
        if (!member_position(mapping, key)) append_member(mapping, key, value);
}

}  // namespace tolvo::yaml
