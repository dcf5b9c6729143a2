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

// The importers' lines: slices of the text cut at each line feed, one
// carriage return directly before it dropped; no empty last line after a
// final line feed.
std::vector<std::string_view> collect_lines(std::string_view text);

// The lines from `from` up to `to` (not included), one separator between each two.
std::string joined_lines(const std::vector<std::string_view>& lines, std::size_t from, std::size_t to, char separator);

// Nothing but white space.
bool is_blank_line(std::string_view line);

// Each text trimmed of white space; empty results dropped.
std::vector<std::string_view> trimmed_nonempty_texts(const std::vector<std::string_view>& texts);

// One "> " or ">" removed from the start of each line.
std::vector<std::string_view> strip_quote_markers(const std::vector<std::string_view>& lines);

// A custom XML data part of a DOCX package: under "customXml/", ending in
// ".xml", and no "itemProps" part.
bool is_custom_xml_part_name(std::string_view name);

// References to the custom XML data parts of a DOCX importer's part map (any
// map from part name to entry), in the map's own order.
template <class PartMap>
std::vector<const typename PartMap::mapped_type*> custom_xml_parts(const PartMap& parts) {
    std::vector<const typename PartMap::mapped_type*> out;
    for (const auto& [name, entry] : parts) {
        if (is_custom_xml_part_name(name)) out.push_back(&entry);
    }
    return out;
}

// For each row of a DOCX importer's table (rows holding `cells`, each with a
// `span`), the columns at which its cells start.
template <class Row>
std::vector<std::vector<std::uint64_t>> cell_start_columns(const std::vector<Row>& rows) {
    std::vector<std::vector<std::uint64_t>> out;
    out.reserve(rows.size());
    for (const Row& row : rows) {
        std::vector<std::uint64_t> starts;
        std::uint64_t column = 0;
        for (const auto& cell : row.cells) {
            starts.push_back(column);
            // Saturate: a forged span can never wrap the column count round.
            column = cell.span > UINT64_MAX - column ? UINT64_MAX : column + cell.span;
        }
        out.push_back(std::move(starts));
    }
    return out;
}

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
