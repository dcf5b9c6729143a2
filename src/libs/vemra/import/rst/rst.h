// The reStructuredText importer: a line-based reader of a fixed subset
// (section titles under a line or between two, paragraphs, bulleted and
// "N. " and "#." items, definition items, field lists, block quotations,
// "::" literal blocks, the note and warning admonitions (their names in any
// case), images and auto-numbered footnotes, bodies indented by any amount;
// emphasis, inline literals, hyperlink references (embedded URLs, named and
// anonymous references to the document's targets), interpreted text,
// standalone URIs, footnote references and escapes inline) into a flat
// "ve-rst" document. Comments and hyperlink targets are passed over; any
// other directive fails the import; other constructs stay text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

std::expected<VemraDocument, VemraError> import_rst(std::string_view text);

// The blocks of the lines; guarded by the importers' nesting limit.
std::expected<std::vector<ParaNode>, VemraError> parse_rst_blocks(const std::vector<std::string_view>& lines);

// The inline nodes of one text; never fails.
std::vector<EndoNode> parse_rst_inline(std::string_view text);

// The block of indented lines from line `start` (blank lines between them
// included), each without the least indentation among them, and the index
// after it.
std::pair<std::vector<std::string_view>, std::size_t> collect_rst_indented(const std::vector<std::string_view>& lines,
                                                                           std::size_t start);

// The blocks of the item whose marker stands on line `first` (`rest` is
// that line after its marker and its spaces) and whose further lines are
// indented by `indent` spaces, where `rest` starts (by their least
// indentation when `rest` is empty), and the index of the first line after
// the item.
std::expected<std::pair<std::vector<ParaNode>, std::size_t>, VemraError> read_rst_list_item(
    const std::vector<std::string_view>& lines, std::size_t first, std::string_view rest, std::size_t indent);

// 1 to 6 for a line of three or more "=", "-", "~", "^", '"' or "'"; 6 for
// three or more of any other ASCII punctuation character.
std::optional<std::size_t> rst_underline_level(std::string_view line);

// The line after its bullet ("-", "*", "+", "•", "‣" or "⁃")
// and a space; none when it starts with no bullet.
std::optional<std::string_view> rst_bullet_rest(std::string_view line);

// Digits, ". ": the number and the rest; none when it overflows 64 bits.
std::optional<std::pair<std::uint64_t, std::string_view>> rst_enum_marker(std::string_view line);

// The line after an auto-numbered item's "#. " (empty for a lone "#.").
std::optional<std::string_view> rst_auto_enum_rest(std::string_view line);

// The hyperlink targets of a document (".. _name: URL", ".. __: URL",
// "__ URL", at any indentation, the URL continued on more indented lines):
// the named ones by their name in lower case with its white space runs made
// one space, an internal target with an empty URL; the anonymous ones in
// document order.
struct RstTargets {
    std::vector<std::pair<std::string, std::string>> named;
    std::vector<std::string> anonymous;
};
RstTargets rst_hyperlink_targets(const std::vector<std::string_view>& lines);

// While it lives, `parse_rst_inline` on this thread resolves named and
// anonymous references against `targets`, the anonymous ones in the order
// it meets them; without one they are text.
class RstTargetsScope {
public:
    explicit RstTargetsScope(RstTargets targets);
    ~RstTargetsScope();
    RstTargetsScope(const RstTargetsScope&) = delete;
    RstTargetsScope& operator=(const RstTargetsScope&) = delete;

    RstTargets targets;
    std::size_t anonymous_used = 0;

private:
    RstTargetsScope* outer_;
};

}  // namespace tolvo::vemra
