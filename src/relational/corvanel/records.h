// Fact blobs and state blobs: their JSON forms read strictly, and the
// version-7 entry ids they carry.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/json/value_tree.h"
#include "relational/corvanel/error.h"
#include "libs/domivel/cella.h"

namespace tolvo::corvanel {

using domivel::BlobHash;
using EntryId = std::array<std::uint8_t, 16>;

struct FactRecord {
    std::string kind;
    EntryId entry{};
    json::JsonValue body;  // an object, members in blob order
};

struct StateRecord {
    std::vector<BlobHash> added_facts;
    std::int64_t created_at_ns = 0;
    std::optional<BlobHash> previous;  // absent for the vault's first state
};

std::expected<FactRecord, VaultError> parse_fact(std::string_view bytes);
std::expected<std::string, VaultError> parse_fact_kind(std::string_view kind);
std::expected<EntryId, VaultError> parse_entry_id(std::string_view text);
std::string entry_id_text(const EntryId& id);
std::expected<StateRecord, VaultError> parse_state(std::string_view bytes);

// A JSON integer within the signed 64-bit range.
std::optional<std::int64_t> json_int64(const json::JsonValue& value);

}  // namespace tolvo::corvanel
