#include "formats/yaml/reader.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>

#include <yaml.h>

#include "formats/json/document.h"

namespace tolvo::json {

namespace {

// Nodes that alias expansion may produce in one document; beyond it the
// reader fails instead of building an exponentially large tree.
constexpr std::uint64_t kMaxAliasNodes = 10'000'000;

// How many nodes a value holds and how many containers deep it goes; an
// alias brings both along wherever it is used.
struct Extent {
    std::uint64_t nodes = 1;
    std::size_t depth = 0;
};

Extent extent_of(const JsonValue& v) {
    Extent e;
    auto take = [&e](const JsonValue& child) {
        Extent c = extent_of(child);
        e.nodes += c.nodes;
        if (c.depth > e.depth) e.depth = c.depth;
    };
    for (const JsonValue& item : v.items) take(item);
    for (const auto& m : v.members) take(m.second);
    if (v.kind == JsonValue::Kind::Array || v.kind == JsonValue::Kind::Object) ++e.depth;
    return e;
}

bool is_core_tag(const char* tag, const char* name) {
    if (!tag) return false;
    std::string_view t(tag);
    return t == std::string("tag:yaml.org,2002:") + name;
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// [-+]?[0-9]+ as an integer (a float when it does not fit 64 bits), or
// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)? as a float.
std::optional<JsonValue> yaml_number(std::string_view s) {
    std::string_view body = s;
    bool negative = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (all_digits(body)) {
        std::uint64_t n = 0;
        auto r = std::from_chars(body.data(), body.data() + body.size(), n);
        if (r.ec == std::errc()) {
            if (!negative) {
                JsonValue v;
                v.kind = JsonValue::Kind::UInt;
                v.uint = n;
                return v;
            }
            if (n <= (std::uint64_t{1} << 63)) return JsonValue::of_int(static_cast<std::int64_t>(0 - n));
        }
    } else {
        std::string_view mantissa = body.substr(0, body.find_first_of("eE"));
        std::string_view exponent = mantissa.size() < body.size() ? body.substr(mantissa.size() + 1) : "";
        std::size_t dot = mantissa.find('.');
        std::string_view whole = mantissa.substr(0, dot);
        std::string_view fraction = dot == std::string_view::npos ? "" : mantissa.substr(dot + 1);
        bool ok = dot == std::string_view::npos ? all_digits(whole) : (all_digits(whole) || whole.empty());
        if (dot != std::string_view::npos && whole.empty() && !all_digits(fraction)) ok = false;
        if (!fraction.empty() && !all_digits(fraction)) ok = false;
        if (mantissa.size() < body.size()) {
            if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.remove_prefix(1);
            if (!all_digits(exponent)) ok = false;
        } else if (dot == std::string_view::npos) {
            ok = false;
        }
        if (!ok) return std::nullopt;
    }
    // Floats, and integers too large for 64 bits.
    std::string text(s[0] == '+' ? s.substr(1) : s);
    if (text.size() > 1 && text[0] == '-' && text[1] == '.') text.insert(1, "0");
    if (!text.empty() && text[0] == '.') text.insert(0, "0");
    if (std::size_t dot = text.find('.'); dot != std::string::npos &&
                                          (dot + 1 == text.size() || text[dot + 1] == 'e' || text[dot + 1] == 'E'))
        text.insert(dot + 1, "0");
    double d = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    if (r.ptr != text.data() + text.size()) return std::nullopt;
    if (r.ec == std::errc::result_out_of_range) return JsonValue::of_text(std::string(s));
    return JsonValue::of_float(d);
}

// A plain scalar read by the core schema: null, booleans, integers (decimal,
// 0o, 0x), floats (with .inf and .nan); everything else is a string.
// Dates and other forms stay strings.
JsonValue resolve_plain(std::string_view s) {
    if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return JsonValue::null();
    if (s == "true" || s == "True" || s == "TRUE") return JsonValue::of_bool(true);
    if (s == "false" || s == "False" || s == "FALSE") return JsonValue::of_bool(false);
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'o' || s[1] == 'x')) {
        std::uint64_t n = 0;
        auto r = std::from_chars(s.data() + 2, s.data() + s.size(), n, s[1] == 'o' ? 8 : 16);
        if (r.ec == std::errc() && r.ptr == s.data() + s.size()) {
            JsonValue v;
            v.kind = JsonValue::Kind::UInt;
            v.uint = n;
            return v;
        }
        if (r.ec == std::errc::result_out_of_range) return JsonValue::of_text(std::string(s));
    }
    if (auto number = yaml_number(s)) return *number;
    std::string_view body = s;
    bool negative = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (body == ".inf" || body == ".Inf" || body == ".INF")
        return JsonValue::of_float(negative ? -std::numeric_limits<double>::infinity()
                                            : std::numeric_limits<double>::infinity());
    if (s == ".nan" || s == ".NaN" || s == ".NAN") return JsonValue::of_float(std::numeric_limits<double>::quiet_NaN());
    return JsonValue::of_text(std::string(s));
}

struct Frame {
    JsonValue value;
    std::optional<std::string> anchor;
    std::optional<std::string> pending_key;  // mappings: the key read, waiting for its value
    // A large mapping finds a repeated key through a map whose ids are member positions.
    std::unique_ptr<KeyIndex> index;
    std::vector<std::string> index_keys;
};

constexpr std::size_t kScanLimit = 16;

// The position of the key among the mapping's members, or none.
std::optional<std::size_t> member_position(const Frame& f, std::string_view key) {
    if (f.index) {
        std::uint32_t at = f.index->find(key, f.index_keys);
        if (at == kNoNode) return std::nullopt;
        return at;
    }
    for (std::size_t i = 0; i < f.value.members.size(); ++i)
        if (f.value.members[i].first == key) return i;
    return std::nullopt;
}

// Records the member just appended in the map, making the map once the
// mapping outgrows a scan.
void note_member(Frame& f) {
    if (f.index) {
        f.index->intern(f.value.members.back().first, f.index_keys);
        return;
    }
    if (f.value.members.size() <= kScanLimit) return;
    f.index = std::make_unique<KeyIndex>();
    for (const auto& member : f.value.members) f.index->intern(member.first, f.index_keys);
}

class YamlReader {
public:
    explicit YamlReader(std::string_view text) {
        yaml_parser_initialize(&parser_);
        yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }
    ~YamlReader() { yaml_parser_delete(&parser_); }
    YamlReader(const YamlReader&) = delete;
    YamlReader& operator=(const YamlReader&) = delete;

    std::expected<JsonValue, JsonError> read() {
        std::vector<JsonValue> documents;
        for (;;) {
            yaml_event_t event;
            if (!yaml_parser_parse(&parser_, &event)) return std::unexpected(parser_error());
            bool done = false;
            std::optional<JsonError> failure = handle(event, documents, done);
            yaml_event_delete(&event);
            if (failure) return std::unexpected(std::move(*failure));
            if (done) break;
        }
        // One document is its value; a stream of several keeps them all, in order.
        if (documents.empty()) return JsonValue::null();
        if (documents.size() == 1) return std::move(documents.front());
        JsonValue all = JsonValue::array();
        all.items = std::move(documents);
        return all;
    }

private:
    JsonError error_at(std::string message, const yaml_mark_t& mark) const {
        return JsonError{std::move(message), mark.line + 1, mark.column + 1};
    }

    JsonError parser_error() const {
        std::string message = parser_.problem ? parser_.problem : "invalid YAML";
        if (parser_.context) message = std::string(parser_.context) + ": " + message;
        return error_at(std::move(message), parser_.problem_mark);
    }

    std::optional<JsonError> add(JsonValue value, const std::optional<std::string>& anchor, const yaml_mark_t& mark,
                                 std::vector<JsonValue>& documents) {
        if (anchor) {
            anchor_extents_[*anchor] = extent_of(value);
            anchor_texts_[*anchor] = last_scalar_text_;
            anchors_[*anchor] = std::make_shared<const JsonValue>(value);
        }
        if (stack_.empty()) {
            documents.push_back(std::move(value));
            return std::nullopt;
        }
        Frame& top = stack_.back();
        if (top.value.kind == JsonValue::Kind::Array) {
            top.value.items.push_back(std::move(value));
            return std::nullopt;
        }
        if (!top.pending_key) {
            if (value.kind == JsonValue::Kind::Array || value.kind == JsonValue::Kind::Object)
                return error_at("a mapping key must be a scalar", mark);
            top.pending_key = last_scalar_text_;
            return std::nullopt;
        }
        std::string key = std::move(*top.pending_key);
        top.pending_key.reset();
        // A repeated key keeps its first place and takes the later value.
        if (auto at = member_position(top, key)) {
            top.value.members[*at].second = std::move(value);
            return std::nullopt;
        }
        top.value.members.emplace_back(std::move(key), std::move(value));
        note_member(top);
        return std::nullopt;
    }

    std::optional<JsonError> handle(const yaml_event_t& event, std::vector<JsonValue>& documents, bool& done) {
        auto anchor_of = [](const yaml_char_t* a) -> std::optional<std::string> {
            if (!a) return std::nullopt;
            return std::string(reinterpret_cast<const char*>(a));
        };
        switch (event.type) {
            case YAML_STREAM_END_EVENT: done = true; return std::nullopt;
            case YAML_DOCUMENT_START_EVENT:
                anchors_.clear();
                anchor_extents_.clear();
                anchor_texts_.clear();
                alias_nodes_ = 0;
                return std::nullopt;
            case YAML_SCALAR_EVENT: {
                const auto& s = event.data.scalar;
                std::string text(reinterpret_cast<const char*>(s.value), s.length);
                const char* tag = reinterpret_cast<const char*>(s.tag);
                JsonValue value;
                if (is_core_tag(tag, "str") || (s.style != YAML_PLAIN_SCALAR_STYLE && !tag))
                    value = JsonValue::of_text(text);
                else
                    value = resolve_plain(text);
                last_scalar_text_ = std::move(text);
                return add(std::move(value), anchor_of(s.anchor), event.start_mark, documents);
            }
            case YAML_ALIAS_EVENT: {
                std::string name(reinterpret_cast<const char*>(event.data.alias.anchor));
                auto it = anchors_.find(name);
                if (it == anchors_.end()) return error_at("unknown anchor '" + name + "'", event.start_mark);
                const Extent& extent = anchor_extents_[name];
                alias_nodes_ += extent.nodes;
                if (alias_nodes_ > kMaxAliasNodes)
                    return error_at("aliases expand to more than 10000000 nodes", event.start_mark);
                // Nested aliases could otherwise build a tree deeper than any text writes.
                if (stack_.size() + extent.depth > static_cast<std::size_t>(kMaxTreeNesting))
                    return error_at("recursion limit exceeded", event.start_mark);
                last_scalar_text_ = anchor_texts_[name];
                return add(*it->second, std::nullopt, event.start_mark, documents);
            }
            case YAML_SEQUENCE_START_EVENT:
            case YAML_MAPPING_START_EVENT: {
                if (stack_.size() >= static_cast<std::size_t>(kMaxTreeNesting))
                    return error_at("recursion limit exceeded", event.start_mark);
                if (!stack_.empty() && stack_.back().value.kind == JsonValue::Kind::Object &&
                    !stack_.back().pending_key)
                    return error_at("a mapping key must be a scalar", event.start_mark);
                bool seq = event.type == YAML_SEQUENCE_START_EVENT;
                const yaml_char_t* anchor = seq ? event.data.sequence_start.anchor : event.data.mapping_start.anchor;
                stack_.push_back(Frame{seq ? JsonValue::array() : JsonValue::object(), anchor_of(anchor), {}});
                return std::nullopt;
            }
            case YAML_SEQUENCE_END_EVENT:
            case YAML_MAPPING_END_EVENT: {
                Frame f = std::move(stack_.back());
                stack_.pop_back();
                return add(std::move(f.value), f.anchor, event.start_mark, documents);
            }
            default: return std::nullopt;
        }
    }

    yaml_parser_t parser_;
    std::vector<Frame> stack_;
    std::map<std::string, std::shared_ptr<const JsonValue>> anchors_;
    std::map<std::string, Extent> anchor_extents_;
    std::map<std::string, std::string> anchor_texts_;  // a scalar anchor's text, for its use as a key
    std::uint64_t alias_nodes_ = 0;
    std::string last_scalar_text_;
};

}  // namespace

std::expected<JsonValue, JsonError> read_yaml(std::string_view text) { return YamlReader(text).read(); }

}  // namespace tolvo::json
