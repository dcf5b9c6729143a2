// What a key holds: its type, asked once, and its content, read whole with
// the one command its type calls for; and the operations answered from it.
#include <algorithm>
#include <charconv>

#include "core/encoding/decoders.h"
#include "core/value/text.h"
#include "exec/run/frame.h"
#include "stores/redis/adapter.h"

namespace tolvo::redis {

namespace {

using resp::RespValue;

std::optional<double> read_score(const std::string& text) {
    double score = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), score);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return score;
}

template <typename T>
void sort_by_name(std::vector<std::pair<std::string, T>>& pairs) {
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

}  // namespace

std::expected<RespValue, std::string> RedisAdapter::send(std::vector<std::string_view> arguments) const {
    std::expected<RespValue, resp::RespFailure> reply = connection_.command(arguments);
    if (!reply) return std::unexpected(std::move(reply.error().message));
    return std::move(*reply);
}

std::optional<std::string> RedisAdapter::key_type(const std::string& key) const {
    if (const auto cached = type_cache_.find(key); cached != type_cache_.end()) return cached->second;
    std::expected<RespValue, std::string> reply = send({"TYPE", key});
    std::expected<std::string, std::string> type = reply ? resp::reply_text(*reply) : std::unexpected(reply.error());
    if (!type) {
        // Not kept: a lost connection must not leave the key typed "none" for good.
        record_run_error("redis: TYPE " + key + ": " + type.error());
        return std::nullopt;
    }
    type_cache_.emplace(key, *type);
    return std::move(*type);
}

RedisContent RedisAdapter::read_value(const std::string& key) const {
    RedisContent out;
    const std::optional<std::string> type = key_type(key);
    if (!type) {
        out.failed = true;
        return out;
    }
    const auto failed = [&](std::string_view command, const std::string& why) {
        record_run_error("redis: " + std::string(command) + " " + key + ": " + why);
        RedisContent none;
        none.failed = true;
        return none;
    };
    if (*type == "string") {
        std::expected<RespValue, std::string> reply = send({"GET", key});
        if (!reply) return failed("GET", reply.error());
        // A key gone since it was typed holds nothing, not an empty text.
        if (reply->kind == RespValue::Kind::Nil) return out;
        out.kind = RedisContent::Kind::StringValue;
        if (reply->kind == RespValue::Kind::Bulk && encoding_detail::valid_utf8_prefix(reply->text) != reply->text.size())
            return out;
        std::expected<std::string, std::string> text = resp::reply_text(*reply);
        if (!text) return failed("GET", text.error());
        out.string = parse_text_value(*text);
        return out;
    }
    if (*type == "hash") {
        std::expected<RespValue, std::string> reply = send({"HGETALL", key});
        auto pairs = reply ? resp::reply_text_pairs(*reply) : std::unexpected(reply.error());
        if (!pairs) return failed("HGETALL", pairs.error());
        sort_by_name(*pairs);
        out.kind = RedisContent::Kind::HashFields;
        out.fields.reserve(pairs->size());
        for (const auto& [name, value] : *pairs) out.fields.emplace_back(name, parse_text_value(value));
        return out;
    }
    if (*type == "list" || *type == "set") {
        const bool list = *type == "list";
        std::expected<RespValue, std::string> reply =
            list ? send({"LRANGE", key, "0", "-1"}) : send({"SMEMBERS", key});
        auto texts = reply ? resp::reply_texts(*reply) : std::unexpected(reply.error());
        if (!texts) return failed(list ? "LRANGE" : "SMEMBERS", texts.error());
        if (!list) std::stable_sort(texts->begin(), texts->end());
        out.kind = list ? RedisContent::Kind::ListItems : RedisContent::Kind::SetMembers;
        out.items.reserve(texts->size());
        for (const std::string& text : *texts) out.items.push_back(parse_text_value(text));
        return out;
    }
    if (*type == "zset") {
        std::expected<RespValue, std::string> reply = send({"ZRANGE", key, "0", "-1", "WITHSCORES"});
        auto pairs = reply ? resp::reply_text_pairs(*reply) : std::unexpected(reply.error());
        if (!pairs) return failed("ZRANGE", pairs.error());
        out.kind = RedisContent::Kind::ZsetMembers;
        out.scored.reserve(pairs->size());
        for (auto& [member, score_text] : *pairs) {
            const std::optional<double> score = read_score(score_text);
            if (!score) return failed("ZRANGE", "the score \"" + score_text + "\" is no number");
            out.scored.emplace_back(std::move(member), *score);
        }
        return out;
    }
    if (*type == "stream") {
        std::expected<RespValue, std::string> reply = send({"XRANGE", key, "-", "+"});
        if (!reply) return failed("XRANGE", reply.error());
        out.kind = RedisContent::Kind::StreamEntries;
        if (reply->kind != RespValue::Kind::Array) return out;
        for (const RespValue& item : reply->items)
            if (std::optional<StreamEntry> entry = parse_stream_entry(item)) out.entries.push_back(std::move(*entry));
        return out;
    }
    return out;
}

std::optional<Value> RedisAdapter::property(NodeId node, std::string_view name) const {
    if (node >= nodes_.size()) return std::nullopt;
    if (nodes_[node].kind == RedisNodeKind::Segment && nodes_[node].key) (void)children(node);
    const RedisNode& n = nodes_[node];
    const auto plain = [](const RedisTree& tree) -> std::optional<Value> {
        if (tree.kind != RedisTree::Kind::Plain) return std::nullopt;
        return tree.value;
    };
    const auto first_member = [&](const TreeFields& members) -> std::optional<Value> {
        for (const auto& [member, tree] : members)
            if (member == name) return plain(tree);
        return std::nullopt;
    };
    switch (n.kind) {
        case RedisNodeKind::Segment:
            if (!n.children) return std::nullopt;
            for (const NodeId child : *n.children) {
                const RedisNode& c = nodes_[child];
                if (c.kind == RedisNodeKind::Field && c.name == name && c.tree->kind == RedisTree::Kind::Plain)
                    return c.tree->value;
            }
            return std::nullopt;
        case RedisNodeKind::Field:
        case RedisNodeKind::Element:
            if (n.tree->kind != RedisTree::Kind::Object) return std::nullopt;
            return first_member(n.tree->members);
        case RedisNodeKind::Entry: return first_member(n.entry->fields);
        case RedisNodeKind::Root:
        case RedisNodeKind::ScoredMember: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Value> RedisAdapter::metadata(NodeId node, std::string_view key) const {
    const RedisNode& n = node_at(node);
    if (n.kind == RedisNodeKind::ScoredMember && key == "score") return Value::make_float(n.score);
    if (n.kind == RedisNodeKind::Entry && key == "ts")
        return Value::make_instant(Instant{n.entry->ms / 1000, static_cast<std::uint32_t>(n.entry->ms % 1000) * 1'000'000u, {}});
    if (n.kind != RedisNodeKind::Segment || !n.key) return std::nullopt;
    const std::string name = *n.key;
    if (key == "key") return Value::make_text(name);
    if (key == "type") return Value::make_text(key_type(name).value_or("none"));
    if (key != "ttl") return std::nullopt;
    std::expected<RespValue, std::string> reply = send({"TTL", name});
    std::expected<std::int64_t, std::string> seconds = reply ? resp::reply_integer(*reply) : std::unexpected(reply.error());
    if (!seconds) {
        record_run_error("redis: TTL " + name + ": " + seconds.error());
        return std::nullopt;
    }
    if (*seconds < 0) return std::nullopt;
    return Value::make_duration(Duration{*seconds, 0});
}

std::optional<NodeId> RedisAdapter::resolve(NodeId node, std::string_view property_name,
                                            std::optional<std::string_view> label) const {
    std::optional<Value> value = property(node, property_name);
    if (!value) value = default_value(node);
    if (!value) return std::nullopt;
    const std::string target = value_display(*value);
    if (label)
        if (const auto found = key_index_.find(std::string(*label) + ":" + target); found != key_index_.end())
            return found->second;
    if (const auto found = key_index_.find(target); found != key_index_.end()) return found->second;
    return std::nullopt;
}

}  // namespace tolvo::redis
