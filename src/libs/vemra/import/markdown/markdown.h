// The Markdown importer: a line-based reader of a fixed subset (fenced and
// indented code, ATX headings, block quotations, "- ", "* ", "+ " and "N. "
// items, footnotes, image
// lines, paragraphs; emphasis, code spans, links, autolinks, footnote
// callouts and escapes inline) into a flat "ve-markdown" document. Headings
// are one-sim paragraphs and items sibling blocks with no list around them.
// Whatever lies outside the subset stays text; the only failure is nesting
// deeper than the importers' shared limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

std::expected<VemraDocument, VemraError> import_markdown(std::string_view text);

// The blocks of the lines; guarded by the importers' nesting limit.
std::expected<std::vector<ParaNode>, VemraError> markdown_blocks(const std::vector<std::string_view>& lines);

// The inline nodes of one text; never fails.
std::vector<EndoNode> markdown_inline(std::string_view text);

// From line `from` on, each line that begins with `indent`, without it,
// and each blank line directly followed by such a line, as an empty line;
// and the index of the first line not taken.
std::pair<std::vector<std::string_view>, std::size_t> indented_lines(const std::vector<std::string_view>& lines,
                                                                     std::size_t from, std::string_view indent);

// The blocks of the item whose marker stands on line `first` (`rest` is
// that line after its marker) and whose further lines begin with `indent`,
// and the index of the first line after the item.
std::expected<std::pair<std::vector<ParaNode>, std::size_t>, VemraError> markdown_item_lines(
    const std::vector<std::string_view>& lines, std::size_t first, std::string_view rest, std::string_view indent);

// "# " to "###### ": the level and the trimmed heading text.
std::optional<std::pair<std::size_t, std::string_view>> markdown_heading_level(std::string_view line);

// Digits, ". ": the number and the text after the marker; none when the
// digits overflow 64 bits.
std::optional<std::pair<std::uint64_t, std::string_view>> markdown_ordered_marker(std::string_view line);

// Numbered items of a flat list of sibling blocks keep their written
// number while the numbers count 1, 2, 3, ...; an item that breaks the count
// is left for the canonical form to number, so a list written "1." "1."
// "1.", or one that starts at 3, still gives a document that opens. An item
// left unnumbered counts in the list.
class ItemNumbering {
public:
    // Called for each block of the list in order: a numbered item "." takes
    // its settled taxis, and any other block ends the count.
    void settle(ParaNode& block);

private:
    std::uint64_t count_ = 0;
};

}  // namespace tolvo::vemra
