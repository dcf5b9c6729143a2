#include "stores/redis/tree.h"

#include <algorithm>

#include "core/encoding/decoders.h"
#include "formats/json/reply.h"

namespace tolvo::redis {

namespace {

using json::JsonValue;

// An optional '+', then decimal digits only, within 64 signed bits.
std::optional<std::int64_t> read_ms(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::int64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        if (n > (INT64_MAX - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

}  // namespace

RedisTree json_to_tree(const JsonValue& value) {
    switch (value.kind) {
        case JsonValue::Kind::Null: return RedisTree::plain(Value());
        case JsonValue::Kind::Bool: return RedisTree::plain(Value::make_bool(value.boolean));
        case JsonValue::Kind::Int: return RedisTree::plain(Value::make_int(value.sint));
        case JsonValue::Kind::UInt:
            if (value.uint > static_cast<std::uint64_t>(INT64_MAX))
                return RedisTree::plain(Value::make_float(static_cast<double>(value.uint)));
            return RedisTree::plain(Value::make_int(static_cast<std::int64_t>(value.uint)));
        case JsonValue::Kind::Float: return RedisTree::plain(Value::make_float(value.number));
        case JsonValue::Kind::String: return RedisTree::plain(Value::make_text(value.text));
        case JsonValue::Kind::Array: {
            RedisTree tree;
            tree.kind = RedisTree::Kind::Array;
            tree.items.reserve(value.items.size());
            for (const JsonValue& item : value.items) tree.items.push_back(json_to_tree(item));
            return tree;
        }
        case JsonValue::Kind::Object: {
            RedisTree tree;
            tree.kind = RedisTree::Kind::Object;
            tree.members.reserve(value.members.size());
            for (const auto& [name, member] : value.members) tree.members.emplace_back(name, json_to_tree(member));
            return tree;
        }
    }
    return RedisTree::plain(Value());
}

RedisTree parse_text_value(std::string_view text) {
    const std::size_t first = encoding_detail::skip_white_space(text, 0);
    if (first < text.size() && (text[first] == '[' || text[first] == '{'))
        if (std::expected<JsonValue, std::string> document =
                json::read_reply(text, json::kReplyNesting, json::NegativeZero::Int))
            return json_to_tree(*document);
    return RedisTree::plain(Value::make_text(text));
}

std::optional<StreamEntry> parse_stream_entry(const resp::RespValue& item) {
    using Kind = resp::RespValue::Kind;
    if (item.kind != Kind::Array || item.items.empty()) return std::nullopt;
    std::optional<std::string> id = resp::reply_lossy_text(item.items[0]);
    if (!id) return std::nullopt;
    const std::optional<std::int64_t> ms = read_ms(std::string_view(*id).substr(0, id->find('-')));
    if (!ms || item.items.size() < 2 || item.items[1].kind != Kind::Array) return std::nullopt;
    StreamEntry entry;
    entry.id = std::move(*id);
    entry.ms = *ms;
    const std::vector<resp::RespValue>& pairs = item.items[1].items;
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        std::optional<std::string> name = resp::reply_lossy_text(pairs[i]);
        std::optional<std::string> value = resp::reply_lossy_text(pairs[i + 1]);
        if (name && value) entry.fields.emplace_back(std::move(*name), parse_text_value(*value));
    }
    std::stable_sort(entry.fields.begin(), entry.fields.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return entry;
}

}  // namespace tolvo::redis
