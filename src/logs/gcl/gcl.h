// Cloud Logging through the `gcloud logging read` program (or the one
// TOLVO_GCLOUD names): a gcl: target becomes the program's argument vector,
// the JSON array it prints becomes entries in time order.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/json/value_tree.h"
#include "logs/entry_tree.h"

namespace tolvo::gcplogs {

struct GclError {
    enum class Kind : std::uint8_t { Target, Gcloud };
    Kind kind = Kind::Target;
    std::string text;

    std::string display() const;
};

struct GclQuery {
    std::string project;        // as written in the target
    std::vector<std::string> arguments;  // after the program's name
    bool newest_first = false;
};

// "gcl:" or "gcplogs:", PROJECT, "?" and the options, read with the pinned
// time when a host set one (a since= duration then counts back from it).
std::expected<GclQuery, GclError> read_gcl_target(std::string_view target, std::optional<std::int64_t> pinned_seconds);

// The entries of the program's output array, sorted (newest first when asked).
std::vector<logs::LogEntry> gcl_entries(const json::JsonValue& output, std::string_view project, bool newest_first);

// Runs the program and builds the tree of what it printed.
std::expected<logs::LogTreeAdapter, GclError> open_gcl(std::string_view target);

}  // namespace tolvo::gcplogs
