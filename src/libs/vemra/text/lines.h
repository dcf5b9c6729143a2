// Operations on lines, lists of texts and lists of blocks that the document
// parser, the definition reader and the importers share. Each keeps the
// order of its input and cannot fail.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/model/document.h"

namespace tolvo::vemra {

// Lines cut after each line feed, without it and without trailing carriage
// returns; no empty last line after a final line feed.
std::vector<std::string> split_document_lines(std::string_view text);

// Each text trimmed of white space; empty results dropped.
std::vector<std::string_view> trimmed_nonempty_texts(const std::vector<std::string_view>& texts);

// One "> " or ">" removed from the start of each line.
std::vector<std::string_view> strip_quote_markers(const std::vector<std::string_view>& lines);

// The first name that is a built-in paragraph style (case-sensitive).
std::optional<std::string_view> first_builtin_style(const std::vector<std::string_view>& names);

// The value of the first name that is a key of the map.
std::optional<std::uint64_t> first_mapped_style(const std::vector<std::string_view>& names,
                                                const std::map<std::string, std::uint64_t>& map);

// The text itself when it is present and the set holds it.
std::optional<std::string> known_text_or_none(std::optional<std::string> text,
                                              const std::set<std::string>& known);

// Whether a block of the list (not of its children) is a division sim block.
bool has_division_block(const std::vector<ParaNode>& blocks);

}  // namespace tolvo::vemra
