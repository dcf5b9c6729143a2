// Reference fields named by a configuration document rather than by the
// database: {"refs": {"field": "container", ...}}.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "relational/model.h"

namespace tolvo {

struct RefsConfig {
    // Field (column) name and the table it names rows of, in document order.
    std::vector<std::pair<std::string, std::string>> refs;
};

// The configuration in a JSON text, or the reason it is not one.
std::expected<RefsConfig, std::string> parse_refs_config(std::string_view text);

// Adds, after each table's own references, one from every configured column
// to its container, matching the container's rows by name.
void add_configured_refs(std::vector<TableSpec>& specs, const RefsConfig& config);

}  // namespace tolvo
