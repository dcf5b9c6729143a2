// The block rules of the Markdown importer, tried in order at each line.
#include <string>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/delimiters.h"
#include "libs/vemra/import/markdown/markdown.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/text/lines.h"

namespace tolvo::vemra {
namespace {

using Lines = std::vector<std::string_view>;
using Blocks = std::expected<std::vector<ParaNode>, VemraError>;

// A fence is three or more backticks or tildes. A backtick fence's info
// string holds no backtick: "```a` b" is a code span.
bool opens_fence(std::string_view line) {
    if (line.starts_with("~~~")) return true;
    if (!line.starts_with("```")) return false;
    std::size_t width = line.find_first_not_of('`');
    return width == std::string_view::npos || line.find('`', width) == std::string_view::npos;
}

// A line of the fence's own character, at least as long as the fence.
bool closes_fence(std::string_view line, char fence, std::size_t width) {
    line = trim_trailing_white_space(line);
    return line.size() >= width && line.find_first_not_of(fence) == std::string_view::npos;
}

// The code block opened at `i`: its node and the index after its closing line.
std::pair<ParaNode, std::size_t> fenced_code(const Lines& lines, std::size_t i) {
    std::string_view open = lines[i];
    const char fence = open.front();
    std::size_t width = open.find_first_not_of(fence);
    if (width == std::string_view::npos) width = open.size();
    std::string_view info = trim_white_space(open.substr(width));
    std::size_t end = i + 1;
    while (end < lines.size() && !closes_fence(lines[end], fence, width)) ++end;
    para::Verbatim code;
    code.text = joined_lines(lines, i + 1, end, '\n') + '\n';
    if (!info.empty()) code.genoses.emplace_back(info);
    return {ParaNode{std::move(code)}, end < lines.size() ? end + 1 : end};
}

// The text of a line indented for code (four spaces, or up to three and a
// tab), or none.
std::optional<std::string_view> code_indented(std::string_view line) {
    std::size_t spaces = 0;
    while (spaces < 4 && spaces < line.size() && line[spaces] == ' ') ++spaces;
    if (spaces == 4) return line.substr(4);
    if (spaces < line.size() && line[spaces] == '\t') return line.substr(spaces + 1);
    return std::nullopt;
}

// The indented code block that starts at `i`: its lines without their
// indentation, blank lines inside it kept, trailing ones not; its node and
// the index after its last line.
std::pair<ParaNode, std::size_t> indented_code(const Lines& lines, std::size_t i) {
    Lines code;
    std::size_t end = i;
    for (std::size_t at = i; at < lines.size(); ++at) {
        if (auto text = code_indented(lines[at]); text && !is_blank_line(lines[at])) {
            end = at + 1;
        } else if (!is_blank_line(lines[at])) {
            break;
        }
    }
    for (std::size_t at = i; at < end; ++at) {
        auto text = code_indented(lines[at]);
        code.push_back(text ? *text : std::string_view());
    }
    para::Verbatim block;
    block.text = joined_lines(code, 0, code.size(), '\n') + '\n';
    return {ParaNode{std::move(block)}, end};
}

// The text after a bullet marker ("- ", "* " or "+ "), or none; a line of
// stars and blanks only is a thematic break, not an item.
std::optional<std::string_view> bullet_rest(std::string_view line) {
    if (line.size() < 2 || line[1] != ' ' || (line[0] != '-' && line[0] != '*' && line[0] != '+')) return std::nullopt;
    if (line[0] == '*' && line.find_first_not_of("* \t") == std::string_view::npos) return std::nullopt;
    return line.substr(2);
}

// Appends the item whose marker stands on line `i`; the index after it.
std::expected<std::size_t, VemraError> push_item(std::vector<ParaNode>& blocks, const Lines& lines, std::size_t i,
                                                 std::string_view rest, std::string_view indent, std::string_view sim,
                                                 std::optional<std::string> onym, TaxisSlot taxis) {
    auto parsed = markdown_item_lines(lines, i, rest, indent);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    ParaNode item = make_rst_para_sim(sim, {}, std::move(parsed->first), std::move(onym));
    item.node.get<para::SimBlock>().set_taxis(taxis);
    blocks.push_back(std::move(item));
    return parsed->second;
}

// The label and the first body line of a footnote definition "[^label]: body".
std::optional<std::pair<std::string_view, std::string_view>> footnote_definition(std::string_view line) {
    if (!line.starts_with("[^")) return std::nullopt;
    std::size_t close = line.find("]: ", 2);
    if (close == std::string_view::npos || close == 2) return std::nullopt;
    return std::pair{line.substr(2, close - 2), line.substr(close + 3)};
}

// The path of an image line "![](path)".
std::optional<std::string_view> image_path(std::string_view line) {
    line = trim_trailing_white_space(line);
    if (line.size() <= 4 || !line.starts_with("![](") || !line.ends_with(')')) return std::nullopt;
    return line.substr(4, line.size() - 5);
}

bool ends_paragraph(std::string_view line) {
    return is_blank_line(line) || opens_fence(line) || markdown_heading_level(line) || line.starts_with('>') ||
           bullet_rest(line) || markdown_ordered_marker(line);
}

}  // namespace

std::optional<std::pair<std::size_t, std::string_view>> markdown_heading_level(std::string_view line) {
    std::size_t level = line.find_first_not_of('#');
    if (level == 0 || level > 6 || level == std::string_view::npos || line[level] != ' ') return std::nullopt;
    return std::pair{level, trim_white_space(line.substr(level + 1))};
}

std::optional<std::pair<std::uint64_t, std::string_view>> markdown_ordered_marker(std::string_view line) {
    auto marker = parse_ordered_marker(line);
    // The shared reader also takes "N) "; the character before the space tells.
    if (!marker || line[static_cast<std::size_t>(marker->rest.data() - line.data()) - 2] != '.') return std::nullopt;
    return std::pair{marker->number, marker->rest};
}

std::pair<Lines, std::size_t> indented_lines(const Lines& lines, std::size_t from, std::string_view indent) {
    Lines taken;
    std::size_t next = from;
    for (; next < lines.size(); ++next) {
        if (lines[next].starts_with(indent)) {
            taken.push_back(lines[next].substr(indent.size()));
        } else if (is_blank_line(lines[next]) && next + 1 < lines.size() && lines[next + 1].starts_with(indent)) {
            taken.emplace_back();
        } else {
            break;
        }
    }
    return {std::move(taken), next};
}

void ItemNumbering::settle(ParaNode& block) {
    auto* item = block.node.get_if<para::SimBlock>();
    if (!item || item->sim != "." || item->taxis().state == TaxisSlot::State::Absent) {
        count_ = 0;
        return;
    }
    // An item without its number (reStructuredText's "#.") takes its place in the count, as the
    // canonical form counts it.
    ++count_;
    if (item->taxis().state == TaxisSlot::State::Written && item->taxis().number != count_) {
        item->set_taxis(TaxisSlot::empty());
    }
}

std::expected<std::pair<std::vector<ParaNode>, std::size_t>, VemraError> markdown_item_lines(
    const Lines& lines, std::size_t first, std::string_view rest, std::string_view indent) {
    auto [more, next] = indented_lines(lines, first + 1, indent);
    Lines item{rest};
    item.insert(item.end(), more.begin(), more.end());
    auto blocks = markdown_blocks(item);
    if (!blocks) return std::unexpected(std::move(blocks.error()));
    return std::pair{std::move(*blocks), next};
}

Blocks markdown_blocks(const Lines& lines) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_error(Importer::Markdown));
    std::vector<ParaNode> blocks;
    ItemNumbering numbering;
    std::size_t i = 0;
    while (i < lines.size()) {
        if (std::optional<VemraError> stopped = interrupted_at_tick()) return std::unexpected(std::move(*stopped));
        std::string_view line = lines[i];
        std::size_t count = blocks.size();
        std::expected<std::size_t, VemraError> next = i + 1;
        if (is_blank_line(line)) {
            // passed over
        } else if (code_indented(line)) {
            // A paragraph takes its own indented lines below; here no
            // paragraph is open, so the indentation makes code.
            auto [code, after] = indented_code(lines, i);
            blocks.push_back(std::move(code));
            next = after;
        } else if (opens_fence(line)) {
            auto [code, after] = fenced_code(lines, i);
            blocks.push_back(std::move(code));
            next = after;
        } else if (auto heading = markdown_heading_level(line)) {
            blocks.push_back(paragraph_with_sim(std::string(heading->first, '#'), markdown_inline(heading->second),
                                                std::nullopt));
        } else if (line.starts_with('>')) {
            std::size_t end = i + 1;
            while (end < lines.size() && lines[end].starts_with('>')) ++end;
            auto quoted = markdown_blocks(strip_quote_markers(Lines(lines.begin() + i, lines.begin() + end)));
            if (!quoted) return std::unexpected(std::move(quoted.error()));
            blocks.push_back(make_rst_para_sim(">", {}, std::move(*quoted), std::nullopt));
            next = end;
        } else if (auto bullet = bullet_rest(line)) {
            next = push_item(blocks, lines, i, *bullet, "  ", "-", std::nullopt, TaxisSlot::absent());
        } else if (auto ordered = markdown_ordered_marker(line)) {
            next = push_item(blocks, lines, i, ordered->second, "   ", ".", std::nullopt,
                             TaxisSlot::written(ordered->first));
        } else if (auto footnote = footnote_definition(line)) {
            next = push_item(blocks, lines, i, footnote->second, "    ", "^", std::string(footnote->first),
                             TaxisSlot::absent());
        } else if (auto path = image_path(line)) {
            blocks.push_back(ParaNode{para::Enmedia{std::string(*path)}});
        } else {
            std::size_t end = i + 1;
            while (end < lines.size() && !ends_paragraph(lines[end])) ++end;
            blocks.push_back(ParaNode{para::Paragraph{markdown_inline(joined_lines(lines, i, end, ' '))}});
            next = end;
        }
        if (!next) return std::unexpected(std::move(next.error()));
        if (blocks.size() > count) numbering.settle(blocks.back());
        i = *next;
    }
    return blocks;
}

std::expected<VemraDocument, VemraError> import_markdown(std::string_view text) {
    auto blocks = markdown_blocks(collect_lines(text));
    if (!blocks) return std::unexpected(std::move(blocks.error()));
    return VemraDocument{"ve-markdown", std::move(*blocks), std::nullopt};
}

}  // namespace tolvo::vemra
