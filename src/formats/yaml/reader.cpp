#include "formats/yaml/reader.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/encoding/decoders.h"
#include "formats/json/adapter.h"
#include "formats/yaml/core_schema.h"
#include "formats/yaml/events.h"
#include "formats/yaml/open_node.h"
#include "formats/yaml/stream_reader.h"

namespace tolvo {

namespace yaml {

namespace {

using json::JsonError;
using json::JsonValue;

// Nodes that aliases may add to one document; past it the reader fails
// instead of building an exponentially large tree.
constexpr std::uint64_t kMaxAliasNodes = 1'000'000;

constexpr std::string_view kStrTag = "tag:yaml.org,2002:str";
constexpr std::string_view kMergeTag = "tag:yaml.org,2002:merge";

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

struct Mark {
    std::uint64_t line = 1;
    std::uint64_t column = 1;
};

class YamlReader {
public:
    explicit YamlReader(std::string_view text) : text_(text), events_(text) {}

    std::expected<JsonValue, JsonError> read() {
        if (auto at = first_control_character(text_))
            return std::unexpected(json::error_at_offset("control characters are not allowed", text_, *at));
        // The parser can loop on broken UTF-8 inside a directive; YAML is Unicode text anyway.
        if (const std::size_t valid = encoding_detail::valid_utf8_prefix(text_); valid < text_.size())
            return std::unexpected(json::error_at_offset("the text is not valid UTF-8", text_, valid));
        if (!events_.ready()) return std::unexpected(JsonError{"cannot start the YAML parser", 1, 1});
        std::vector<JsonValue> documents;
        for (;;) {
            fy_event* event = events_.next();
            if (!event) return std::unexpected(events_.failure().value_or(error_here("invalid YAML")));
            bool done = false;
            std::optional<JsonError> failure = handle(event, documents, done);
            events_.release(event);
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
    JsonError error_here(std::string message) const { return JsonError{std::move(message), mark_.line, mark_.column}; }

    // Moves the place of later failures to the event's start; events without
    // a place of their own (an empty scalar) keep the last one.
    void note_place(fy_event* event) {
        if (const fy_mark* m = fy_event_start_mark(event); m && m->line >= 0 && m->column >= 0)
            mark_ = Mark{static_cast<std::uint64_t>(m->line) + 1, static_cast<std::uint64_t>(m->column) + 1};
    }

    // A merge key's value: a mapping, or a sequence of mappings merged in
    // their order.
    static std::optional<JsonError> merge(OpenNode& mapping, const JsonValue& value) {
        if (value.kind == JsonValue::Kind::Object) {
            merge_members(mapping, value);
            return std::nullopt;
        }
        bool mappings = value.kind == JsonValue::Kind::Array;
        for (const JsonValue& item : value.items)
            if (item.kind != JsonValue::Kind::Object) mappings = false;
        if (!mappings)
            return JsonError{"a merge key `<<` takes a mapping or a sequence of mappings", mapping.key_line,
                             mapping.key_column};
        for (const JsonValue& item : value.items) merge_members(mapping, item);
        return std::nullopt;
    }

    std::optional<JsonError> add(JsonValue value, const std::optional<std::string>& anchor,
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
        OpenNode& top = stack_.back();
        if (top.value.kind == JsonValue::Kind::Array) {
            top.value.items.push_back(std::move(value));
            return std::nullopt;
        }
        if (!top.pending_key) {
            if (value.kind == JsonValue::Kind::Array || value.kind == JsonValue::Kind::Object)
                return error_here("a mapping key must be a scalar");
            top.pending_key = last_scalar_text_;
            top.pending_merge = last_scalar_merges_;
            top.key_line = mark_.line;
            top.key_column = mark_.column;
            return std::nullopt;
        }
        std::string key = std::move(*top.pending_key);
        top.pending_key.reset();
        if (top.pending_merge) {
            top.pending_merge = false;
            return merge(top, value);
        }
        set_member(top, std::move(key), std::move(value));
        return std::nullopt;
    }

    std::optional<JsonError> scalar(fy_event* event, std::vector<JsonValue>& documents) {
        fy_token* token = fy_event_get_token(event);
        std::string_view tag = token_text(fy_event_get_tag_token(event));
        bool plain = !token || fy_token_scalar_style(token) == FYSS_PLAIN;
        std::string text(token_text(token));
        JsonValue value;
        // The non-specific tag "!" makes any scalar a string.
        if (tag == kStrTag || tag == "!" || (!plain && tag.empty()))
            value = JsonValue::of_text(text);
        else
            value = resolve_plain(text);
        last_scalar_merges_ = plain && (tag.empty() || tag == kMergeTag) && text == "<<";
        last_scalar_text_ = std::move(text);
        return add(std::move(value), anchor_of(event), documents);
    }

    std::optional<JsonError> alias(fy_event* event, std::vector<JsonValue>& documents) {
        std::string name(token_text(fy_event_get_token(event)));
        auto it = anchors_.find(name);
        if (it == anchors_.end()) return error_here("unknown anchor '" + name + "'");
        const Extent& extent = anchor_extents_[name];
        alias_nodes_ += extent.nodes;
        if (alias_nodes_ > kMaxAliasNodes) return error_here("aliases expand to more than 1000000 nodes");
        // Nested aliases could otherwise build a tree deeper than any text writes.
        if (stack_.size() + extent.depth > static_cast<std::size_t>(json::kMaxTreeNesting))
            return error_here("recursion limit exceeded");
        last_scalar_text_ = anchor_texts_[name];
        last_scalar_merges_ = false;
        return add(*it->second, std::nullopt, documents);
    }

    std::optional<JsonError> open(fy_event* event, bool sequence) {
        if (stack_.size() >= static_cast<std::size_t>(json::kMaxTreeNesting))
            return error_here("recursion limit exceeded");
        if (!stack_.empty() && stack_.back().value.kind == JsonValue::Kind::Object && !stack_.back().pending_key)
            return error_here("a mapping key must be a scalar");
        OpenNode node;
        node.value = sequence ? JsonValue::array() : JsonValue::object();
        node.anchor = anchor_of(event);
        stack_.push_back(std::move(node));
        return std::nullopt;
    }

    std::optional<JsonError> handle(fy_event* event, std::vector<JsonValue>& documents, bool& done) {
        note_place(event);
        switch (event->type) {
            case FYET_STREAM_END: done = true; return std::nullopt;
            case FYET_DOCUMENT_START:
                anchors_.clear();
                anchor_extents_.clear();
                anchor_texts_.clear();
                alias_nodes_ = 0;
                return std::nullopt;
            case FYET_SCALAR: return scalar(event, documents);
            case FYET_ALIAS: return alias(event, documents);
            case FYET_SEQUENCE_START: return open(event, true);
            case FYET_MAPPING_START: return open(event, false);
            case FYET_SEQUENCE_END:
            case FYET_MAPPING_END: {
                OpenNode node = std::move(stack_.back());
                stack_.pop_back();
                return add(std::move(node.value), node.anchor, documents);
            }
            default: return std::nullopt;
        }
    }

    std::string_view text_;
    EventSource events_;
    std::vector<OpenNode> stack_;
    std::map<std::string, std::shared_ptr<const JsonValue>> anchors_;
    std::map<std::string, Extent> anchor_extents_;
    std::map<std::string, std::string> anchor_texts_;  // a scalar anchor's text, for its use as a key
    std::uint64_t alias_nodes_ = 0;
    std::string last_scalar_text_;
    bool last_scalar_merges_ = false;  // the last scalar is the merge key `<<`
    Mark mark_;
};

}  // namespace

std::expected<JsonValue, JsonError> read_yaml(std::string_view text) { return YamlReader(text).read(); }

}  // namespace yaml

std::expected<JsonAdapter, json::JsonError> parse_yaml(std::string_view text, bool json2) {
    if (std::optional<json::JsonDocument> streamed = yaml::stream_yaml(text, json2))
        return JsonAdapter(std::move(*streamed));
    // A stream stopped by the user is not read again the slow way.
    if (interrupt_requested()) return std::unexpected(json::JsonError{kInterruptedText, 1, 0});
    return json_adapter_from_reading(yaml::read_yaml(text), json2);
}

}  // namespace tolvo
