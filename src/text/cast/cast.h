// Cast and places tables: persons and places of a work, each with an
// optional matcher that finds its mentions among the word tokens.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/text/regex.h"

namespace tolvo {

struct CastEntry {
    std::string id;
    std::string name;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::optional<Regex> matcher;
    std::uint32_t span = 1;  // words of the text the matcher came from
};

// A CSV table with an "id" column, one entry per row with an id.
std::expected<std::vector<CastEntry>, std::string> read_cast_table(const std::string& path);

}  // namespace tolvo
