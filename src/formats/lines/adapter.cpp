#include "formats/lines/adapter.h"

#include "core/text/white_space.h"

namespace tolvo {

LinesAdapter LinesAdapter::open(std::string_view text) {
    LinesAdapter a;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) {
            a.lines_.emplace_back(text.substr(pos));
            break;
        }
        std::string_view line = text.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        a.lines_.emplace_back(line);
        pos = nl + 1;
    }
    return a;
}

bool LinesAdapter::line_is_blank(NodeId node) const {
    return is_line(node) && trim_white_space(lines_[node - 1]).empty();
}

std::vector<NodeId> LinesAdapter::children(NodeId node) const {
    std::vector<NodeId> out;
    if (node != 0) return out;
    out.reserve(lines_.size());
    for (NodeId k = 1; k <= lines_.size(); ++k) out.push_back(k);
    return out;
}

std::optional<std::string> LinesAdapter::name(NodeId node) const {
    if (!is_line(node)) return std::nullopt;
    return "line";
}

// Ids past the last line have no parent, so a foreign or stale id is no member.
std::optional<NodeId> LinesAdapter::parent(NodeId node) const {
    if (!is_line(node)) return std::nullopt;
    return NodeId{0};
}

std::vector<std::string> LinesAdapter::traits(NodeId node) const {
    if (line_is_blank(node)) return {"blank"};
    return {};
}

std::optional<Value> LinesAdapter::default_value(NodeId node) const {
    if (!is_line(node)) return std::nullopt;
    return Value::make_text(lines_[node - 1]);
}

std::optional<Value> LinesAdapter::metadata(NodeId node, std::string_view key) const {
    if (node == 0) {
        if (key == "n-lines") return Value::make_int(static_cast<std::int64_t>(lines_.size()));
        if (key == "n-blank") {
            std::int64_t blank = 0;
            for (NodeId k = 1; k <= lines_.size(); ++k) blank += line_is_blank(k) ? 1 : 0;
            return Value::make_int(blank);
        }
        return std::nullopt;
    }
    if (!is_line(node)) return std::nullopt;
    if (key == "n") return Value::make_int(static_cast<std::int64_t>(node));
    if (key == "blank") return Value::make_bool(line_is_blank(node));
    return std::nullopt;
}

std::vector<std::string_view> LinesAdapter::property_metadata_keys(NodeId node) const {
    if (node == 0) return {"n-lines", "n-blank"};
    return {"n", "blank"};
}

std::string LinesAdapter::locator(NodeId node) const {
    if (node == 0) return "/";
    return "/line[" + std::to_string(node) + "]";
}

}  // namespace tolvo
