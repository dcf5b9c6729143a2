#include "text/readers/djvu/zones.h"

#include <optional>
#include <string_view>

#include "core/text/white_space.h"
#include "text/readers/djvu/sexp.h"

namespace tolvo::djvu {

namespace {

using Kind = DjvuTextNode::Kind;

enum class ZoneType : std::uint8_t { Page, Column, Region, Paragraph, Line, Other };

ZoneType zone_type(miniexp_t zone) {
    const std::string_view type = symbol_of(miniexp_car(zone));
    if (type == "page") return ZoneType::Page;
    if (type == "column") return ZoneType::Column;
    if (type == "region") return ZoneType::Region;
    if (type == "para") return ZoneType::Paragraph;
    if (type == "line") return ZoneType::Line;
    return ZoneType::Other;
}

// A zone is (type xmin ymin xmax ymax . body), the body either its text or
// its child zones.
struct Zone {
    ZoneType type = ZoneType::Other;
    int box[4] = {0, 0, 0, 0};
    miniexp_t body = miniexp_nil;
};

std::optional<Zone> read_zone(miniexp_t value) {
    if (!miniexp_consp(value)) return std::nullopt;
    Zone zone;
    zone.type = zone_type(value);
    miniexp_t rest = miniexp_cdr(value);
    for (int& corner : zone.box) {
        if (!miniexp_consp(rest) || !miniexp_numberp(miniexp_car(rest))) return std::nullopt;
        corner = miniexp_to_int(miniexp_car(rest));
        rest = miniexp_cdr(rest);
    }
    zone.body = rest;
    return zone;
}

// The zone's own text, when its body is one.
std::string_view own_text(const Zone& zone) {
    return miniexp_consp(zone.body) ? string_of(miniexp_car(zone.body)) : std::string_view{};
}

std::uint32_t extent(int from, int to) { return to > from ? static_cast<std::uint32_t>(to - from) : 0; }
std::uint32_t corner(int at) { return at > 0 ? static_cast<std::uint32_t>(at) : 0; }

// The line's own text trimmed, else its direct children's texts, each
// trimmed, joined with single blanks.
std::string line_text(const Zone& line) {
    const std::string_view own = trim_white_space(own_text(line));
    if (!own.empty()) return std::string(own);
    std::string joined;
    for (miniexp_t rest = line.body; miniexp_consp(rest); rest = miniexp_cdr(rest)) {
        const std::optional<Zone> child = read_zone(miniexp_car(rest));
        if (!child) continue;
        const std::string_view text = trim_white_space(own_text(*child));
        if (text.empty()) continue;
        if (!joined.empty()) joined.push_back(' ');
        joined += text;
    }
    return joined;
}

// Whether any text below the zone is more than white space.
bool holds_text(miniexp_t zone) {
    std::vector<miniexp_t> stack{zone};
    while (!stack.empty()) {
        const std::optional<Zone> next = read_zone(stack.back());
        stack.pop_back();
        if (!next) continue;
        if (!trim_white_space(own_text(*next)).empty()) return true;
        for (miniexp_t rest = next->body; miniexp_consp(rest); rest = miniexp_cdr(rest))
            if (miniexp_consp(miniexp_car(rest))) stack.push_back(miniexp_car(rest));
    }
    return false;
}

Kind node_kind(ZoneType type) {
    switch (type) {
    case ZoneType::Column:
        return Kind::Column;
    case ZoneType::Region:
        return Kind::Region;
    case ZoneType::Paragraph:
        return Kind::Paragraph;
    default:
        return Kind::Line;
    }
}

}  // namespace

bool add_text_zones(std::vector<DjvuTextNode>& nodes, miniexp_t page_text, std::uint32_t page, NodeId parent) {
    // Pending zones, the last to be read first; children are pushed in
    // reverse so that each parent receives them in order. The text found on
    // the way answers whether the page holds any; a subtree that adds no
    // text of its own to a node is searched only while none is found.
    std::vector<std::pair<miniexp_t, NodeId>> stack{{page_text, parent}};
    std::vector<miniexp_t> children;
    bool any_text = false;
    while (!stack.empty()) {
        const auto [value, under] = stack.back();
        stack.pop_back();
        const std::optional<Zone> zone = read_zone(value);
        if (!zone) continue;
        if (zone->type == ZoneType::Other) {
            any_text = any_text || holds_text(value);
            continue;
        }
        any_text = any_text || !trim_white_space(own_text(*zone)).empty();
        NodeId next_parent = under;
        if (zone->type != ZoneType::Page) {
            DjvuTextNode node;
            node.kind = node_kind(zone->type);
            node.parent = under;
            node.page = page;
            node.x = corner(zone->box[0]);
            node.y = corner(zone->box[1]);
            node.width = extent(zone->box[0], zone->box[2]);
            node.height = extent(zone->box[1], zone->box[3]);
            if (zone->type == ZoneType::Line) {
                node.text = line_text(*zone);
                any_text = any_text || !node.text.empty() || holds_text(value);
            }
            next_parent = nodes.size();
            nodes[under].children.push_back(next_parent);
            nodes.push_back(std::move(node));
            if (zone->type == ZoneType::Line) continue;
        }
        children.clear();
        for (miniexp_t rest = zone->body; miniexp_consp(rest); rest = miniexp_cdr(rest))
            if (miniexp_consp(miniexp_car(rest))) children.push_back(miniexp_car(rest));
        for (auto child = children.rbegin(); child != children.rend(); ++child) stack.emplace_back(*child, next_parent);
    }
    return any_text;
}

}  // namespace tolvo::djvu
