#include "text/readers/markdown/markdown_source.h"

#include <cmark-gfm.h>

#include <algorithm>
#include <charconv>

#include "core/text/white_space.h"

namespace tolvo {

namespace {

// The label of a line "[^label]: ..." (up to three spaces before it).
std::optional<std::string_view> definition_label(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && i < 3 && line[i] == ' ') ++i;
    line.remove_prefix(i);
    if (!line.starts_with("[^")) return std::nullopt;
    const std::size_t close = line.find("]:");
    if (close == std::string_view::npos || close <= 2) return std::nullopt;
    std::string_view label = line.substr(2, close - 2);
    if (label.find_first_of(" \t[]") != std::string_view::npos) return std::nullopt;
    return label;
}

// Where the line starting at `start` ends and the next begins. Lines end as the parser ends
// them, at LF, CR LF or a lone CR; the last line of a text without one ends at its end.
struct LineEnd {
    std::size_t end;
    std::size_t next;
};
LineEnd line_end(std::string_view text, std::size_t start) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) return {text.size(), text.size()};
    return {end, end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1)};
}

}  // namespace

MarkdownSource prepare_markdown_source(std::string_view text) {
    MarkdownSource source;
    std::string references;
    std::size_t start = 0;
    // Counted as the parser counts them: a block after a lone CR counted otherwise would be taken
    // for the appended line's and dropped.
    while (start < text.size()) {
        const LineEnd line = line_end(text, start);
        ++source.own_lines;
        if (std::optional<std::string_view> label = definition_label(text.substr(start, line.end - start)))
            references.append("[^").append(*label).append("]");
        start = line.next;
    }
    if (!references.empty()) {
        source.appended_line.append("\n\n").append(references).push_back('\n');
        source.appended = true;
    }
    return source;
}

std::vector<cmark_node*> source_order_blocks(cmark_node* document, const MarkdownSource& source) {
    std::vector<std::pair<int, cmark_node*>> lines;
    for (cmark_node* child = cmark_node_first_child(document); child != nullptr; child = cmark_node_next(child)) {
        const int line = cmark_node_get_start_line(child);
        if (source.appended && line > source.own_lines) continue;
        lines.emplace_back(line, child);
    }
    if (source.appended) {
        const auto by_line = [](const auto& a, const auto& b) { return a.first < b.first; };
        if (!std::is_sorted(lines.begin(), lines.end(), by_line)) std::stable_sort(lines.begin(), lines.end(), by_line);
    }
    std::vector<cmark_node*> blocks;
    blocks.reserve(lines.size());
    for (const auto& [line, block] : lines) blocks.push_back(block);
    return blocks;
}

NoteLabels::NoteLabels(cmark_node* document, std::string_view text) : text_(text) {
    for (cmark_node* child = cmark_node_first_child(document); child != nullptr; child = cmark_node_next(child))
        if (cmark_node_get_type(child) == CMARK_NODE_FOOTNOTE_DEFINITION) definitions_.push_back(child);
    if (definitions_.empty()) return;
    line_starts_.push_back(0);
    for (LineEnd line = line_end(text, 0); line.end < text.size(); line = line_end(text, line.next))
        line_starts_.push_back(line.next);
}

std::string NoteLabels::of_definition(cmark_node* definition) const {
    const int line = cmark_node_get_start_line(definition);
    const int column = cmark_node_get_start_column(definition);
    if (line < 1 || static_cast<std::size_t>(line) > line_starts_.size() || column < 1) return {};
    // The definition's content begins after its marker, the last one before that column.
    const std::size_t start = line_starts_[static_cast<std::size_t>(line) - 1];
    const std::string_view before = text_.substr(start, std::min<std::size_t>(static_cast<std::size_t>(column) - 1, text_.size() - start));
    const std::size_t close = before.rfind("]:");
    const std::size_t open = close == std::string_view::npos ? close : before.rfind("[^", close);
    if (open == std::string_view::npos) return {};
    return std::string(before.substr(open + 2, close - open - 2));
}

std::string NoteLabels::of_reference(std::string_view number) const {
    std::size_t n = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), n);
    if (error != std::errc() || end != number.data() + number.size() || n == 0 || n > definitions_.size())
        return std::string(number);
    return of_definition(definitions_[n - 1]);
}

std::optional<std::string> take_heading_attributes(std::string& text) {
    const std::string_view trimmed = trim_white_space(text);
    if (!trimmed.ends_with('}')) return std::nullopt;
    const std::size_t open = trimmed.rfind('{');
    if (open == std::string_view::npos) return std::nullopt;
    std::string_view inside = trimmed.substr(open + 1, trimmed.size() - open - 2);
    std::optional<std::string> id;
    bool any = false;
    while (!(inside = trim_leading_white_space(inside)).empty()) {
        std::size_t end = inside.find_first_of(" \t");
        if (end == std::string_view::npos) end = inside.size();
        const std::string_view token = inside.substr(0, end);
        inside.remove_prefix(end);
        const bool valid = (token.size() > 1 && (token[0] == '#' || token[0] == '.')) ||
                           (token.find('=') != std::string_view::npos && token[0] != '=');
        if (!valid) return std::nullopt;
        if (token[0] == '#') id = std::string(token.substr(1));
        any = true;
    }
    if (!any) return std::nullopt;
    const std::size_t lead = static_cast<std::size_t>(trimmed.data() - text.data());
    text = std::string(trim_white_space(std::string_view(text).substr(0, lead + open)));
    return id;
}

}  // namespace tolvo
