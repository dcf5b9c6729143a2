#include "open/serve/frames.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/text/white_space.h"
#include "open/serve/frame_reader.h"

namespace tolvo {

namespace {

constexpr std::string_view kRoot = "/@serve";

bool push(lusp::LuspBuilder& builder, const std::string& namepath, std::string_view type, std::string_view text) {
    return builder.push_point(namepath, type, text).has_value();
}

// A text point, or its JSON string literal when the builder refuses the text.
void push_text(lusp::LuspBuilder& builder, const std::string& namepath, std::string_view type,
               const std::string& text) {
    if (push(builder, namepath, type, text)) return;
    push(builder, namepath, "str-json", compact_json(ServeRequest(text)));
}

void encode_value(lusp::LuspBuilder& builder, const std::string& prefix, const std::string& key,
                  const ServeRequest& value, int depth);

void encode_items(lusp::LuspBuilder& builder, const std::string& prefix, const std::string& key,
                  const ServeRequest& items, int depth) {
    const std::string inner = prefix + "/" + key;
    std::size_t index = 0;
    for (const ServeRequest& item : items) encode_value(builder, inner, std::to_string(index++), item, depth + 1);
    push(builder, inner + "::kind", "str", "list");
}

void encode_value(lusp::LuspBuilder& builder, const std::string& prefix, const std::string& key,
                  const ServeRequest& value, int depth) {
    if (depth > kMaxReplyDepth) return;
    const std::string scalar = prefix + "::" + key;
    if (value.is_object()) {
        const auto t = value.find("t");
        const auto v = value.find("v");
        if (t != value.end() && t->is_string() && v != value.end()) {
            const std::string& type = t->get_ref<const std::string&>();
            if (type == "int" || type == "str" || type == "bool" || type == "float") {
                push_text(builder, scalar, type, v->is_string() ? v->get<std::string>() : compact_json(*v));
                return;
            }
            if (type == "list" && v->is_array()) {
                encode_items(builder, prefix, key, *v, depth);
                return;
            }
        }
        const std::string inner = prefix + "/" + key;
        for (auto member = value.begin(); member != value.end(); ++member)
            encode_value(builder, inner, member.key(), member.value(), depth + 1);
        return;
    }
    switch (value.type()) {
        case ServeRequest::value_t::null: push(builder, scalar, "null", ""); return;
        case ServeRequest::value_t::boolean: push(builder, scalar, "bool", value.get<bool>() ? "true" : "false"); return;
        case ServeRequest::value_t::number_integer:
        case ServeRequest::value_t::number_unsigned: push(builder, scalar, "int", compact_json(value)); return;
        case ServeRequest::value_t::number_float: push(builder, scalar, "float", compact_json(value)); return;
        case ServeRequest::value_t::string: push_text(builder, scalar, "str", value.get_ref<const std::string&>()); return;
        case ServeRequest::value_t::array: encode_items(builder, prefix, key, value, depth); return;
        default: return;
    }
}

// A decoded frame before its lists are made: objects keep their members in
// the order the points named them, with an index for the names.
struct FrameObject;
struct FrameValue {
    std::unique_ptr<FrameObject> object;  // set for an object
    std::optional<ServeReply> scalar;     // set for a scalar
};
struct FrameObject {
    std::vector<std::pair<std::string, FrameValue>> members;
    std::unordered_map<std::string, std::size_t> index;

    FrameValue& member(const std::string& name) {
        const auto [at, added] = index.try_emplace(name, members.size());
        if (added) members.emplace_back(name, FrameValue{});
        return members[at->second].second;
    }
};

// One or more ASCII digits after an optional "+", within 64 bits.
std::optional<std::uint64_t> decimal_index(std::string_view name) {
    if (name.starts_with('+')) name.remove_prefix(1);
    if (name.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), value);
    if (ec != std::errc() || end != name.data() + name.size()) return std::nullopt;
    return value;
}

ServeReply make_reply(FrameValue& value);

// An object named only by decimal indexes besides its "kind" = "list" is an
// array in index order (equal indexes in the order they came); any other
// object stays one.
ServeReply lists_from_frames(FrameObject& object) {
    const auto kind = object.index.find("kind");
    bool list = kind != object.index.end();
    if (list) {
        const FrameValue& marker = object.members[kind->second].second;
        list = marker.scalar && marker.scalar->is_string() && marker.scalar->get_ref<const std::string&>() == "list";
    }
    std::vector<std::pair<std::uint64_t, std::size_t>> order;
    for (std::size_t i = 0; list && i < object.members.size(); ++i) {
        if (i == kind->second) continue;
        const std::optional<std::uint64_t> at = decimal_index(object.members[i].first);
        if (!at) list = false;
        else order.emplace_back(*at, i);
    }
    if (list) {
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        ServeReply array = ServeReply::array();
        for (const auto& [at, i] : order) array.push_back(make_reply(object.members[i].second));
        return array;
    }
    ServeReply out = ServeReply::object();
    for (auto& [name, value] : object.members) out[name] = make_reply(value);
    return out;
}

ServeReply make_reply(FrameValue& value) {
    if (value.object) return lists_from_frames(*value.object);
    return value.scalar ? std::move(*value.scalar) : ServeReply();
}

ServeReply int_point(std::string_view text) {
    text = trim_white_space(text);
    const bool plus = text.starts_with('+');
    if (plus) text.remove_prefix(1);
    if (text.empty() || (plus && text.starts_with('-'))) return nullptr;
    std::int64_t signed_value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), signed_value);
    if (ec == std::errc() && end == text.data() + text.size()) {
        // A non-negative count reads as a JSON reader reads it, unsigned, so it serves as a node id.
        if (signed_value >= 0) return static_cast<std::uint64_t>(signed_value);
        return signed_value;
    }
    // Node ids of 2^63 and up are written unsigned.
    std::uint64_t unsigned_value = 0;
    auto [uend, uec] = std::from_chars(text.data(), text.data() + text.size(), unsigned_value);
    if (uec == std::errc() && uend == text.data() + text.size()) return unsigned_value;
    return nullptr;
}

ServeReply float_point(std::string_view text) {
    text = trim_white_space(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return nullptr;
    return value;
}

ServeReply point_value(std::string_view type, std::string_view text) {
    if (type == "int") return int_point(text);
    if (type == "float") return float_point(text);
    if (type == "bool") return trim_white_space(text) == "true";
    if (type == "null") return nullptr;
    if (type == "str-json") {
        if (std::expected<ServeReply, std::string> parsed = parse_reply_text(text)) return std::move(*parsed);
    }
    return std::string(text);
}

ServeError frame_failure(std::string reason) { return ServeError::protocol("musp frame: " + std::move(reason)); }

}  // namespace

void encode_frame_value(lusp::LuspBuilder& builder, const std::string& prefix, const std::string& key,
                        const ServeRequest& value) {
    encode_value(builder, prefix, key, value, 0);
}

std::string request_frame(const ServeRequest& request) {
    lusp::LuspBuilder builder;
    const std::string root(kRoot);
    for (auto member = request.begin(); member != request.end(); ++member)
        encode_frame_value(builder, root, member.key(), member.value());
    return builder.write_header(".!lusp");
}

std::expected<ServeReply, ServeError> decode_frame(std::string_view text) {
    std::expected<std::vector<FrameDataLine>, lusp::LexErrorAt> lines = read_frame_lines(text);
    if (!lines) return std::unexpected(frame_failure(lex_error_debug(lines.error())));
    FrameObject root;
    for (const FrameDataLine& line : *lines) {
        if (!line.left.starts_with('!')) continue;
        const std::string_view rest = line.left.substr(1);
        const std::size_t quote = rest.find('\'');
        if (quote == std::string_view::npos) continue;
        const std::string_view annotation = rest.substr(0, quote);
        const std::string_view namepath = rest.substr(quote + 1);
        const std::string_view type = annotation.substr(0, annotation.find_first_of("?#"));
        if (!namepath.starts_with(kRoot)) continue;
        const std::string_view below = namepath.substr(kRoot.size());
        const std::size_t separator = below.rfind("::");
        if (separator == std::string_view::npos) continue;
        const std::string_view path = below.substr(0, separator);
        const std::string field(below.substr(separator + 2));
        FrameObject* at = &root;
        int depth = 0;
        for (std::size_t start = 0; start <= path.size();) {
            std::size_t slash = path.find('/', start);
            if (slash == std::string_view::npos) slash = path.size();
            if (slash > start) {
                if (++depth > kMaxReplyDepth) return std::unexpected(frame_failure("path deeper than 256 levels"));
                FrameValue& next = at->member(std::string(path.substr(start, slash - start)));
                if (!next.object) {
                    // A member that already holds a scalar cannot hold members.
                    if (next.scalar) return std::unexpected(frame_failure("path collision"));
                    next.object = std::make_unique<FrameObject>();
                }
                at = next.object.get();
            }
            start = slash + 1;
        }
        FrameValue& slot = at->member(field);
        slot.object.reset();
        slot.scalar = point_value(type, line.value);
    }
    return lists_from_frames(root);
}

}  // namespace tolvo
