// Queries over an OFD document's tree: names by kind, the root's metadata
// as properties, the lines' joined text as values, positions as metadata.
#include <charconv>
#include <cmath>

#include "text/readers/ofd/ofd_text.h"

namespace tolvo {

namespace {

using Kind = OfdNode::Kind;

// The shortest positional form that reads back as the same number.
std::string baseline_text(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[400];  // the longest fixed form of a double is about 330 characters
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, written.ptr);
}

}  // namespace

std::vector<NodeId> OfdText::children(NodeId node) const { return at(node).children; }

std::optional<std::string> OfdText::name(NodeId node) const {
    switch (at(node).kind) {
    case Kind::Root:
        return std::nullopt;
    case Kind::Section:
        return "section";
    case Kind::Page:
        return "page";
    case Kind::Line:
        return "line";
    }
    return std::nullopt;
}

std::optional<NodeId> OfdText::parent(NodeId node) const {
    const OfdNode& found = at(node);
    if (found.kind == Kind::Root) return std::nullopt;
    return found.parent;
}

std::optional<Value> OfdText::property(NodeId node, std::string_view name) const {
    const OfdNode& found = at(node);
    if (found.kind == Kind::Root) {
        for (const auto& [key, value] : meta)
            if (key == name) return Value::make_text(value);
    }
    if (found.kind == Kind::Section && name == "lemma") return Value::make_text(found.title);
    if (name == "text") return default_value(node);
    return std::nullopt;
}

PropertyList OfdText::properties(NodeId node) const {
    const OfdNode& found = at(node);
    PropertyList out;
    if (found.kind == Kind::Root) {
        for (const auto& [key, value] : meta) out.emplace_back(key, Value::make_text(value));
    } else if (found.kind == Kind::Section) {
        out.emplace_back("lemma", Value::make_text(found.title));
    }
    return out;
}

// The texts of every line below the node, depth first, one per line.
std::optional<Value> OfdText::default_value(NodeId node) const {
    const OfdNode& found = at(node);
    if (found.kind == Kind::Line) return Value::make_text(found.line.text);
    std::string joined;
    bool any = false;
    std::vector<NodeId> stack(found.children.rbegin(), found.children.rend());
    while (!stack.empty()) {
        const OfdNode& next = nodes[stack.back()];
        stack.pop_back();
        if (next.kind == Kind::Line) {
            if (any) joined.push_back('\n');
            joined += next.line.text;
            any = true;
        }
        stack.insert(stack.end(), next.children.rbegin(), next.children.rend());
    }
    if (!any) return std::nullopt;
    return Value::make_text(std::move(joined));
}

std::optional<Value> OfdText::metadata(NodeId node, std::string_view key) const {
    const OfdNode& found = at(node);
    switch (found.kind) {
    case Kind::Root:
        if (key == "n-pages") return Value::make_int(static_cast<std::int64_t>(page_count));
        return std::nullopt;
    case Kind::Section:
        if (key == "level") return Value::make_int(found.level);
        return std::nullopt;
    case Kind::Page:
        if (key == "page" || key == "number") return Value::make_int(found.number);
        if (key == "width") return Value::make_float(found.width);
        if (key == "height") return Value::make_float(found.height);
        return std::nullopt;
    case Kind::Line: {
        const OfdLine& line = found.line;
        if (key == "x") return Value::make_float(line.x);
        if (key == "y") return Value::make_float(line.top);
        if (key == "baseline") return Value::make_float(line.baseline);
        if (key == "width") return Value::make_float(line.width);
        if (key == "height") return Value::make_float(line.height);
        if (key == "page") return Value::make_int(line.page);
        return std::nullopt;
    }
    }
    return std::nullopt;
}

std::string OfdText::locator(NodeId node) const {
    const OfdNode& found = at(node);
    switch (found.kind) {
    case Kind::Root:
        return "/";
    case Kind::Section:
        return "section '" + found.title + "'";
    case Kind::Page:
        return "page " + std::to_string(found.number);
    case Kind::Line:
        return "p" + std::to_string(found.line.page) + ":y" + baseline_text(found.line.baseline);
    }
    return "/";
}

}  // namespace tolvo
