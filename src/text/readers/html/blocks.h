// The elements whose parts the body walk reads apart: tables, definition lists, quotes with
// their attribution, and the language of a code block.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text/model/records.h"
#include "text/readers/html/tree.h"

namespace tolvo::html_text {

draft::Table read_html_table(const HtmlTree& tree, std::uint32_t table);

// Whether a cell of the table (of its own rows, as `read_html_table` finds them) holds
// a heading or paragraphs and nothing of its own marks it as data (a `th` cell, a `thead`,
// a `caption`): a page laid out in a table, read as the prose its cells hold.
bool is_layout_table(const HtmlTree& tree, std::uint32_t table);

struct DefinitionEntry {
    std::string term;                      // the terms before it, joined with ", "
    std::vector<std::uint32_t> definitions;  // the dd elements, whose child nodes are read
};

std::vector<DefinitionEntry> group_definition_list(const HtmlTree& tree, std::uint32_t dl);

struct QuoteParts {
    std::optional<std::uint64_t> attribution_item;  // the content item left out, if any
    std::optional<std::string> attribution;
};

// The blockquote's last footer or cite child is its attribution.
QuoteParts split_quote_attribution(const HtmlTree& tree, std::uint32_t blockquote);

// The language a pre element or one of its child elements names with a "language-" class.
std::optional<std::string> code_language(const HtmlTree& tree, std::uint32_t pre);

}  // namespace tolvo::html_text
