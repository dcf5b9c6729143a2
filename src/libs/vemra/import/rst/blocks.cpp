// The block rules of the reStructuredText importer, tried in order at each line.
#include <algorithm>
#include <string>

#include "core/text/ascii_case.h"
#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/delimiters.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/markdown/markdown.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/rst/rst.h"
#include "libs/vemra/text/helpers.h"
#include "libs/vemra/text/lines.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra {
namespace {

using Lines = std::vector<std::string_view>;
using Blocks = std::expected<std::vector<ParaNode>, VemraError>;

// A body is indented by any amount: only its least indentation is taken off.
bool is_indented(std::string_view line) { return line.starts_with(' ') && !is_blank_line(line); }

std::size_t indentation(std::string_view line) { return std::min(line.find_first_not_of(' '), line.size()); }

// Where a directive's body starts: after the directive line and one blank line.
std::size_t body_start(const Lines& lines, std::size_t i) {
    return i + 1 < lines.size() && is_blank_line(lines[i + 1]) ? i + 2 : i + 1;
}

// What a block of the rules below adds; `next` is the line after it.
struct ParsedBlock {
    ParaNode block;
    std::size_t next = 0;
    // The literal block a paragraph ending in "::" introduces.
    std::optional<ParaNode> literal = std::nullopt;
};

// The literal block whose lines start at `from`: joined, with a final line feed.
std::pair<ParaNode, std::size_t> literal_block(const Lines& lines, std::size_t from) {
    auto [literal, next] = collect_rst_indented(lines, from);
    std::string text = joined_lines(literal, 0, literal.size(), '\n');
    if (!text.empty()) text += '\n';
    return {ParaNode{para::Verbatim{std::move(text), {}, std::nullopt}}, next};
}

// A paragraph's "::" before the literal block it introduces: after white
// space it goes, after other text one colon stays.
void drop_literal_marker(std::string& text) {
    text.resize(text.size() - 2);
    const std::size_t kept = trim_trailing_white_space(text).size();
    if (kept < text.size()) {
        text.resize(kept);
    } else {
        text += ':';
    }
}

// A sim over the blocks of `body`.
std::expected<ParsedBlock, VemraError> body_sim(std::string_view sim, std::vector<EndoNode> lemma, const Lines& body,
                                                std::optional<std::string> onym, std::size_t next) {
    auto children = parse_rst_blocks(body);
    if (!children) return std::unexpected(std::move(children.error()));
    return ParsedBlock{make_rst_para_sim(sim, std::move(lemma), std::move(*children), std::move(onym)), next};
}

// A first body line on the marker's line, then the indented block under it.
std::expected<ParsedBlock, VemraError> headed_body_sim(std::string_view sim, std::vector<EndoNode> lemma,
                                                       const Lines& lines, std::size_t i, std::string_view first,
                                                       std::optional<std::string> onym) {
    auto [more, next] = collect_rst_indented(lines, i + 1);
    Lines body{first};
    body.insert(body.end(), more.begin(), more.end());
    return body_sim(sim, std::move(lemma), body, std::move(onym), std::max(i + 1, next));
}

// An item's sim; the caller gives a numbered item its taxis.
std::expected<ParsedBlock, VemraError> item_sim(std::string_view sim, const Lines& lines, std::size_t i,
                                                std::string_view rest) {
    // The item's text starts after all the spaces behind its marker, and
    // its body lines are indented to where that text starts.
    const std::size_t spaces = indentation(rest);
    const std::size_t indent = code_point_count(lines[i].substr(0, lines[i].size() - rest.size())) + spaces;
    auto item = read_rst_list_item(lines, i, rest.substr(spaces), indent);
    if (!item) return std::unexpected(std::move(item.error()));
    return ParsedBlock{make_rst_para_sim(sim, {}, std::move(item->first), std::nullopt), item->second};
}

// A directive's name (letters and digits, single "-", "_", "+", ":" or "."
// inside) before "::" and a space or the end.
bool is_directive(std::string_view rest) {
    const std::size_t marker = rest.find("::");
    if (marker == 0 || marker == std::string_view::npos || (marker + 2 < rest.size() && rest[marker + 2] != ' ')) {
        return false;
    }
    for (std::size_t k = 0; k < marker; ++k) {
        if (is_ascii_alnum(static_cast<unsigned char>(rest[k]))) continue;
        if (std::string_view("-_+:.").find(rest[k]) == std::string_view::npos || k == 0 || k + 1 == marker ||
            !is_ascii_alnum(static_cast<unsigned char>(rest[k + 1]))) {
            return false;
        }
    }
    return true;
}

// "[label]" before a space or the end: a footnote or a citation. "[#" is
// always an auto-numbered footnote, one without its space refused rather
// than passed over with its text.
bool is_footnote_or_citation(std::string_view rest) {
    if (rest.starts_with("[#")) return true;
    const std::size_t close = rest.find(']');
    if (!rest.starts_with('[') || close == std::string_view::npos || close == 1) return false;
    if (close + 1 < rest.size() && rest[close + 1] != ' ') return false;
    return std::none_of(rest.begin() + 1, rest.begin() + static_cast<std::ptrdiff_t>(close),
                        [](char c) { return c == ' ' || c == '\t'; });
}

// An explicit markup block that is no directive, footnote, citation,
// hyperlink target or substitution definition is a comment.
bool is_comment(std::string_view line) {
    if (trim_trailing_white_space(line) == "..") return true;
    if (!line.starts_with(".. ")) return false;
    std::string_view rest = line.substr(3);
    return !rest.starts_with('_') && !rest.starts_with('|') && !is_footnote_or_citation(rest) && !is_directive(rest);
}

std::expected<ParsedBlock, VemraError> directive(const Lines& lines, std::size_t i) {
    std::string_view line = lines[i];
    std::string_view rest = line.substr(3);
    // Directive names are matched without regard to case.
    const std::size_t marker = rest.find("::");
    const std::string name = ascii_lower(rest.substr(0, marker == std::string_view::npos ? 0 : marker + 2));
    if (name.size() == trim_trailing_white_space(rest).size() && (name == "note::" || name == "warning::")) {
        auto [body, next] = collect_rst_indented(lines, body_start(lines, i));
        return body_sim(name == "note::" ? "!" : "!!", {}, body, std::nullopt, next);
    }
    if (name == "image::" && rest.size() > name.size() && rest[name.size()] == ' ') {
        return ParsedBlock{ParaNode{para::Enmedia{std::string(trim_white_space(line.substr(11)))}}, i + 1};
    }
    if (rest.starts_with("[#")) {
        std::size_t close = line.find("] ", 5);
        if (close == std::string_view::npos) {
            return std::unexpected(import_error(Importer::Rst, "malformed footnote " + backticked(line)));
        }
        return headed_body_sim("^", {}, lines, i, line.substr(close + 2), std::string(line.substr(5, close - 5)));
    }
    return std::unexpected(import_error(Importer::Rst, "unsupported directive " + backticked(line)));
}

// ":name: body" with a name that holds no white space.
std::optional<std::pair<std::string_view, std::string_view>> field_marker(std::string_view line) {
    if (!line.starts_with(':')) return std::nullopt;
    std::string_view rest = line.substr(1);
    std::size_t colon = rest.find(": ");
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string_view name = rest.substr(0, colon);
    for (char32_t c : code_points(name)) {
        if (is_white_space(c)) return std::nullopt;
    }
    return std::pair{name, trim_white_space(rest.substr(colon + 2))};
}

// The level of a title on line i + 1 between an overline on line `i` and
// the same line under it; the title may be inset.
std::optional<std::size_t> overlined_title_level(const Lines& lines, std::size_t i) {
    if (i + 2 >= lines.size() || is_blank_line(lines[i + 1])) return std::nullopt;
    std::string_view overline = trim_trailing_white_space(lines[i]);
    if (trim_trailing_white_space(lines[i + 2]) != overline) return std::nullopt;
    return rst_underline_level(overline);
}

// The level of a title on line `i` over its underline on line i + 1.
std::optional<std::size_t> title_level(const Lines& lines, std::size_t i) {
    if (lines[i].starts_with(' ') || i + 1 >= lines.size()) return std::nullopt;
    auto level = rst_underline_level(lines[i + 1]);
    std::size_t underline = lines[i + 1].size();
    if (!level || (underline <= 3 && underline < code_point_count(trim_trailing_white_space(lines[i])))) {
        return std::nullopt;
    }
    return level;
}

// Explicit markup (".. ") needs a blank line before it: right under a
// paragraph's line it is more of the paragraph's text.
bool ends_paragraph(const Lines& lines, std::size_t j) {
    std::string_view line = lines[j];
    if (is_blank_line(line) || line.starts_with(' ') || rst_bullet_rest(line) || rst_enum_marker(line) ||
        rst_auto_enum_rest(line)) {
        return true;
    }
    return j + 1 < lines.size() && (rst_underline_level(lines[j + 1]) || is_indented(lines[j + 1]));
}

// The block that starts on the non-blank line `i`, by the first rule that applies.
std::expected<ParsedBlock, VemraError> read_block(const Lines& lines, std::size_t i) {
    std::string_view line = lines[i];
    if (line.starts_with(".. ")) return directive(lines, i);
    if (auto field = field_marker(line)) {
        return headed_body_sim(":", parse_rst_inline(field->first), lines, i, field->second, std::nullopt);
    }
    if (auto level = overlined_title_level(lines, i)) {
        return ParsedBlock{paragraph_with_sim(std::string(*level, '#'),
                                              parse_rst_inline(trim_white_space(lines[i + 1])), std::nullopt),
                           i + 3};
    }
    if (auto level = title_level(lines, i)) {
        return ParsedBlock{paragraph_with_sim(std::string(*level, '#'),
                                              parse_rst_inline(trim_trailing_white_space(line)), std::nullopt),
                           i + 2};
    }
    if (auto rest = rst_bullet_rest(line)) return item_sim("-", lines, i, *rest);
    if (auto marker = rst_enum_marker(line)) {
        auto step = item_sim(".", lines, i, marker->second);
        if (step) step->block.node.get<para::SimBlock>().set_taxis(TaxisSlot::written(marker->first));
        return step;
    }
    // "#." numbers itself: the canonical form counts it in its list.
    if (auto rest = rst_auto_enum_rest(line)) {
        auto step = item_sim(".", lines, i, *rest);
        if (step) step->block.node.get<para::SimBlock>().set_taxis(TaxisSlot::empty());
        return step;
    }
    if (trim_trailing_white_space(line) == "::") {
        auto [literal, next] = literal_block(lines, body_start(lines, i));
        return ParsedBlock{std::move(literal), next};
    }
    if (is_indented(line)) {
        auto [quoted, next] = collect_rst_indented(lines, i);
        return body_sim(">", {}, quoted, std::nullopt, next);
    }
    if (i + 1 < lines.size() && is_indented(lines[i + 1])) {
        auto [body, next] = collect_rst_indented(lines, i + 1);
        return body_sim("::", parse_rst_inline(trim_trailing_white_space(line)), body, std::nullopt, next);
    }
    // Line i itself may end the paragraph (a title or a definition under the
    // next line); the paragraph still takes it.
    std::size_t end = i;
    while (end < lines.size() && !ends_paragraph(lines, end)) ++end;
    end = std::max(end, i + 1);
    std::string text = joined_lines(lines, i, end, ' ');
    // "the following code::", a blank line and indented lines: the lines are literal.
    if (std::string_view(text).ends_with("::") && end + 1 < lines.size() && is_blank_line(lines[end]) &&
        is_indented(lines[end + 1])) {
        drop_literal_marker(text);
        auto [literal, next] = literal_block(lines, end + 1);
        return ParsedBlock{ParaNode{para::Paragraph{parse_rst_inline(text)}}, next, std::move(literal)};
    }
    return ParsedBlock{ParaNode{para::Paragraph{parse_rst_inline(text)}}, end};
}

// A hyperlink target (".. _name:", ".. _name: URL", ".. __: URL") marks a
// place or names an address, and a comment is for the writer: neither holds
// text of the document. The line after it and its indented lines, or none
// when line `i` is neither. An empty comment ("..") before a blank line
// takes no indented lines after that.
std::optional<std::size_t> passed_over_markup_end(const Lines& lines, std::size_t i) {
    const std::string_view line = lines[i];
    const bool target = (line.starts_with(".. _") && line.find(':', 4) != std::string_view::npos) ||
                        line.starts_with("__ ");
    if (!target && !is_comment(line)) return std::nullopt;
    if (trim_trailing_white_space(line) == ".." && (i + 1 == lines.size() || is_blank_line(lines[i + 1]))) return i + 1;
    return std::max(i + 1, collect_rst_indented(lines, i + 1).second);
}

}  // namespace

std::pair<Lines, std::size_t> collect_rst_indented(const Lines& lines, std::size_t start) {
    std::size_t end = start;
    std::size_t least = std::string_view::npos;
    for (std::size_t j = start; j < lines.size(); ++j) {
        if (is_blank_line(lines[j])) continue;
        if (!lines[j].starts_with(' ')) break;
        end = j + 1;
        least = std::min(least, indentation(lines[j]));
    }
    Lines taken;
    for (std::size_t j = start; j < end; ++j) taken.push_back(is_blank_line(lines[j]) ? "" : lines[j].substr(least));
    return {std::move(taken), end};
}

std::expected<std::pair<std::vector<ParaNode>, std::size_t>, VemraError> read_rst_list_item(
    const Lines& lines, std::size_t first, std::string_view rest, std::size_t indent) {
    Lines item{rest};
    std::size_t next = first + 1;
    if (rest.empty()) {
        auto [more, end] = collect_rst_indented(lines, first + 1);
        item.insert(item.end(), more.begin(), more.end());
        next = end;
    } else {
        // A body line starts with the item's indent in spaces; blank lines
        // stay when a body line follows them.
        for (std::size_t j = first + 1; j < lines.size(); ++j) {
            if (is_blank_line(lines[j])) continue;
            if (indentation(lines[j]) < indent) break;
            for (std::size_t k = next; k <= j; ++k) item.push_back(is_blank_line(lines[k]) ? "" : lines[k].substr(indent));
            next = j + 1;
        }
    }
    auto blocks = parse_rst_blocks(item);
    if (!blocks) return std::unexpected(std::move(blocks.error()));
    return std::pair{std::move(*blocks), next};
}

std::optional<std::size_t> rst_underline_level(std::string_view line) {
    constexpr std::string_view kUnderlines = "=-~^\"'";
    if (line.size() < 3 || !is_ascii_punctuation(static_cast<unsigned char>(line[0])) ||
        line.find_first_not_of(line[0]) != std::string_view::npos) {
        return std::nullopt;
    }
    // Every other adornment character titles the deepest level.
    std::size_t level = kUnderlines.find(line[0]);
    return level == std::string_view::npos ? kUnderlines.size() : level + 1;
}

std::optional<std::string_view> rst_bullet_rest(std::string_view line) {
    for (std::string_view bullet : {"-", "*", "+", "\u2022", "\u2023", "\u2043"}) {
        if (line.size() > bullet.size() && line.starts_with(bullet) && line[bullet.size()] == ' ') {
            return line.substr(bullet.size() + 1);
        }
    }
    return std::nullopt;
}

std::optional<std::pair<std::uint64_t, std::string_view>> rst_enum_marker(std::string_view line) {
    return markdown_ordered_marker(line);
}

std::optional<std::string_view> rst_auto_enum_rest(std::string_view line) {
    if (trim_trailing_white_space(line) == "#.") return std::string_view();
    if (!line.starts_with("#. ")) return std::nullopt;
    return line.substr(3);
}

Blocks parse_rst_blocks(const Lines& lines) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_error(Importer::Rst));
    std::vector<ParaNode> blocks;
    ItemNumbering numbering;
    std::size_t i = 0;
    while (i < lines.size()) {
        if (is_blank_line(lines[i])) {
            ++i;
            continue;
        }
        if (std::optional<std::size_t> next = passed_over_markup_end(lines, i)) {
            i = *next;
            continue;
        }
        auto step = read_block(lines, i);
        if (!step) return std::unexpected(std::move(step.error()));
        numbering.settle(step->block);
        blocks.push_back(std::move(step->block));
        if (step->literal) blocks.push_back(std::move(*step->literal));
        i = step->next;
    }
    return blocks;
}

std::expected<VemraDocument, VemraError> import_rst(std::string_view text) {
    const Lines lines = collect_lines(text);
    RstTargetsScope targets(rst_hyperlink_targets(lines));
    auto blocks = parse_rst_blocks(lines);
    if (!blocks) return std::unexpected(std::move(blocks.error()));
    return VemraDocument{"ve-rst", std::move(*blocks), std::nullopt};
}

}  // namespace tolvo::vemra
