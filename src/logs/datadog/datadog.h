// Datadog Logs through the search API v2: a ddl: target's window is searched
// page by page with the service's cursor while the adapter opens; the events
// become entries in time order.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/json/value_tree.h"
#include "logs/entry_tree.h"

namespace tolvo::ddlogs {

struct DdlError {
    enum class Kind : std::uint8_t { Target, Datadog };
    Kind kind = Kind::Target;
    std::string text;

    std::string display() const;
};

struct DdlSearch {
    std::string url;
    std::string from;
    std::string to;
    std::optional<std::string> query;  // trimmed, never empty
    std::optional<std::uint64_t> limit;
    std::string api_key;
    std::string app_key;
};

// The target's window, the keys of the environment and the URL, read with
// the pinned time when a host set one. The keys go only to the site's own
// API host over https, or to an endpoint= that is https or on this machine.
std::expected<DdlSearch, DdlError> read_ddl_target(std::string_view target, std::optional<std::int64_t> pinned_seconds);

// One event of a page as an entry; none without attributes or a timestamp.
std::optional<logs::LogEntry> ddl_entry(const json::JsonValue& event);

// Searches every page and builds the tree.
std::expected<logs::LogTreeAdapter, DdlError> open_ddl(std::string_view target);

}  // namespace tolvo::ddlogs
