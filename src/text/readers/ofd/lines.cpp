// Pieces grouped into reading-order lines, and the lines hung under outline
// sections or pages.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/text/white_space.h"
#include "text/readers/ofd/ofd_text.h"
#include "unicode/bidi.h"

namespace tolvo {

namespace {

using Kind = OfdNode::Kind;

// Not-a-number sorts after every number, and all NaNs are equivalent, so the
// order stays strict and weak.
bool key_less(double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The smaller (or larger) of two coordinates, ignoring one that is NaN.
double min_known(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
double max_known(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

bool ends_with_space(std::string_view text) { return trim_trailing_white_space(text).size() != text.size(); }

void join(OfdLine& line, OfdTextPiece& piece, double previous_right) {
    const double gap = piece.x - previous_right;
    if (gap > 0.01 && !ends_with_space(line.text) && white_space_prefix(piece.text) == 0) line.text.push_back(' ');
    line.text += piece.text;
    const double left = min_known(line.x, piece.x);
    const double top = min_known(line.top, piece.top);
    const double right = max_known(line.x + line.width, piece.right);
    const double bottom = max_known(line.top + line.height, piece.bottom);
    line.x = left;
    line.top = top;
    line.width = right - left;
    line.height = bottom - top;
}

NodeId add_node(std::vector<OfdNode>& nodes, OfdNode node) {
    const NodeId id = nodes.size();
    nodes[node.parent].children.push_back(id);
    nodes.push_back(std::move(node));
    return id;
}

OfdNode node_of(Kind kind, NodeId parent) {
    OfdNode node;
    node.kind = kind;
    node.parent = parent;
    return node;
}

void add_line(std::vector<OfdNode>& nodes, NodeId parent, OfdLine& line) {
    OfdNode node = node_of(Kind::Line, parent);
    node.line = std::move(line);
    add_node(nodes, std::move(node));
}

// Whether the line comes before the entry's destination.
bool lies_before(const OfdLine& line, const OfdOutlineEntry* entry) {
    if (entry == nullptr) return true;
    if (entry->top) return line.page < entry->page || (line.page == entry->page && !(line.baseline >= *entry->top));
    return line.page < entry->page;
}

void ofd_attach_lines(std::vector<OfdNode>& nodes, std::vector<OfdLine>& lines, std::size_t& cursor, NodeId parent,
                      const OfdOutlineEntry* next) {
    while (cursor < lines.size() && lies_before(lines[cursor], next)) add_line(nodes, parent, lines[cursor++]);
}

}  // namespace

std::vector<OfdLine> ofd_group_lines(std::vector<OfdTextPiece> pieces) {
    std::stable_sort(pieces.begin(), pieces.end(), [](const OfdTextPiece& a, const OfdTextPiece& b) {
        if (a.page != b.page) return a.page < b.page;
        if (key_less(a.baseline, b.baseline)) return true;
        if (key_less(b.baseline, a.baseline)) return false;
        return key_less(a.x, b.x);
    });
    std::vector<OfdLine> lines;
    double previous_right = std::nan("");
    for (OfdTextPiece& piece : pieces) {
        const double right = piece.right;
        if (!lines.empty() && lines.back().page == piece.page && same_bits(lines.back().baseline, piece.baseline)) {
            join(lines.back(), piece, previous_right);
        } else {
            lines.push_back(OfdLine{std::move(piece.text), piece.baseline, piece.x, piece.top, piece.right - piece.x,
                                    piece.bottom - piece.top, piece.page});
        }
        previous_right = right;
    }
    // Glyphs stand on the line left to right: right-to-left runs are put back in reading order.
    for (OfdLine& line : lines) line.text = logical_order(line.text);
    return lines;
}

OfdText ofd_build_nodes(std::vector<OfdLine> lines, std::vector<OfdOutlineEntry> entries, const OfdPageSizes& sizes,
                        OfdMetadata meta) {
    OfdText text;
    std::vector<OfdNode>& nodes = text.nodes;
    nodes.push_back(OfdNode{});
    text.meta = std::move(meta);
    text.page_count = sizes.size();
    std::size_t cursor = 0;
    if (!entries.empty()) {
        ofd_attach_lines(nodes, lines, cursor, 0, &entries.front());
        std::vector<std::pair<std::uint8_t, NodeId>> stack;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            OfdOutlineEntry& entry = entries[k];
            while (!stack.empty() && stack.back().first >= entry.level) stack.pop_back();
            const NodeId parent = stack.empty() ? 0 : stack.back().second;
            OfdNode node = node_of(Kind::Section, parent);
            node.title = std::move(entry.title);
            node.level = entry.level;
            const NodeId section = add_node(nodes, std::move(node));
            stack.emplace_back(entry.level, section);
            ofd_attach_lines(nodes, lines, cursor, section, k + 1 < entries.size() ? &entries[k + 1] : nullptr);
        }
        return text;
    }
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        const auto number = static_cast<std::uint32_t>(k + 1);
        OfdNode page = node_of(Kind::Page, 0);
        page.width = sizes[k].first;
        page.height = sizes[k].second;
        page.number = number;
        const NodeId id = add_node(nodes, std::move(page));
        while (cursor < lines.size() && lines[cursor].page == number) add_line(nodes, id, lines[cursor++]);
    }
    return text;
}

}  // namespace tolvo
