// Cloudflare Logpull: one zone's request logs of a time slice, read with one
// "logs/received" request while the adapter opens; the newline-delimited
// records become entries in order of their start time.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "formats/json/value_tree.h"
#include "logs/entry_tree.h"

namespace tolvo::cflogs {

struct CflError {
    enum class Kind : std::uint8_t { Target, Cloudflare };
    Kind kind = Kind::Target;
    std::string text;

    std::string display() const;
};

struct CflRequest {
    std::string zone;  // as written
    std::string url;
    std::string token;
};

// The request a target names at the given second. The slice ends 65 seconds
// before it at the latest, where the edge's logs are complete. The token goes
// only to the API's own https host, or to an endpoint= that is https or on
// this machine.
std::expected<CflRequest, CflError> read_cfl_target(std::string_view target, std::int64_t now_seconds);

// One record of the reply as an entry; none for a value that is not an object.
std::optional<logs::LogEntry> cfl_entry(const json::JsonValue& record, std::string_view zone);

std::expected<logs::LogTreeAdapter, CflError> open_cfl(std::string_view target);

}  // namespace tolvo::cflogs
