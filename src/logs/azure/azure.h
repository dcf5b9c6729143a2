// Azure Monitor Log Analytics: one KQL query per table a azl: target names,
// posted to the workspace's query endpoint while the adapter opens, with a
// bearer token from AZURE_LOG_TOKEN or the `az` program (or the one TOLVO_AZ
// names); the rows become entries, per table when there are several.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/json/value_tree.h"
#include "logs/entry_tree.h"

namespace tolvo::azlogs {

struct AzlError {
    enum class Kind : std::uint8_t { Target, Monitor };
    Kind kind = Kind::Target;
    std::string text;

    std::string display() const;
};

struct AzlQuery {
    std::string workspace;  // as written
    std::string url;
    std::vector<std::string> tables;
    std::vector<std::string> texts;  // the KQL text of each table
};

// The public query service: the default endpoint and the token's resource.
inline constexpr std::string_view kQueryService = "https://api.loganalytics.io";

// The queries a target names, with the pinned time when a host set one. The
// token goes only to the query service over https, or to an endpoint= that is
// https or on this machine.
std::expected<AzlQuery, AzlError> read_azl_target(std::string_view target, std::optional<std::int64_t> pinned_seconds);

// A since= duration as a KQL timespan ("+007m" gives "7m"); none for any other text.
std::optional<std::string> kql_timespan(std::string_view text);

// The rows of one reply as entries of the table, sorted by TimeGenerated.
std::vector<logs::LogEntry> azl_rows(const json::JsonValue& reply, std::string_view table, std::string_view workspace);

std::expected<logs::LogTreeAdapter, AzlError> open_azl(std::string_view target);

}  // namespace tolvo::azlogs
