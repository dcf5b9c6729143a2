// What a key holds: its type, asked once, and its content, read whole with
// the one command its type calls for; and the operations answered from it.
#include <algorithm>
#include <charconv>

#include "core/encoding/decoders.h"
#include "core/value/text.h"
#include "exec/run/frame.h"
#include "exec/run/run_serial.h"
#include "stores/redis/adapter.h"

namespace tolvo::redis {

namespace {

using resp::RespValue;

// The most keys one batch reads, and the bytes of replies past which the next batch starts
// again with one key.
constexpr std::size_t kBatchKeys = 512;
constexpr std::size_t kBatchBytes = 4 * 1024 * 1024;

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

RedisAdapter::Readahead& RedisAdapter::readahead() const {
    const std::uint64_t run = current_run_serial();
    if (readahead_.run != run) {
        readahead_ = Readahead{};
        readahead_.run = run;
    }
    return readahead_;
}

std::vector<NodeId> RedisAdapter::batch_of(NodeId node, std::unordered_map<NodeId, Window>& windows,
                                           const std::function<bool(NodeId)>& wanted) const {
    const std::optional<NodeId> up = nodes_[node].parent;
    // Outside a run nothing read ahead could be told apart from a later run's reads.
    if (current_run_serial() == 0 || !up || !nodes_[*up].children) return {node};
    const std::vector<NodeId>& siblings = *nodes_[*up].children;
    const std::size_t place = nodes_[node].place;
    Window& window = windows[*up];
    // Keys read one after another in their order double the batch; a read
    // elsewhere starts again with one key.
    window.size = place == window.next && window.size != 0 ? std::min(window.size * 2, kBatchKeys) : 1;
    std::vector<NodeId> out{node};
    std::size_t at = place + 1;
    for (; at < siblings.size(); ++at) {
        const NodeId sibling = siblings[at];
        if (nodes_[sibling].kind != RedisNodeKind::Segment || !nodes_[sibling].key || !wanted(sibling)) continue;
        if (out.size() == window.size) break;
        out.push_back(sibling);
    }
    window.next = at;
    return out;
}

namespace {

// The command that reads a key of the type whole; none for a type without content.
std::optional<std::vector<std::string_view>> content_command(std::string_view type, std::string_view key) {
    if (type == "string") return std::vector<std::string_view>{"GET", key};
    if (type == "hash") return std::vector<std::string_view>{"HGETALL", key};
    if (type == "list") return std::vector<std::string_view>{"LRANGE", key, "0", "-1"};
    if (type == "set") return std::vector<std::string_view>{"SMEMBERS", key};
    if (type == "zset") return std::vector<std::string_view>{"ZRANGE", key, "0", "-1", "WITHSCORES"};
    if (type == "stream") return std::vector<std::string_view>{"XRANGE", key, "-", "+"};
    return std::nullopt;
}

// The content of a key of the type from the reply to its content command, or the reason it
// does not read as one.
std::expected<RedisContent, std::string> read_content(std::string_view type, std::expected<RespValue, std::string> reply) {
    RedisContent out;
    if (!reply) return std::unexpected(std::move(reply.error()));
    if (type == "string") {
        // A key gone since it was typed holds nothing, not an empty text.
        if (reply->kind == RespValue::Kind::Nil) return out;
        out.kind = RedisContent::Kind::StringValue;
        if (reply->kind == RespValue::Kind::Bulk && encoding_detail::valid_utf8_prefix(reply->text) != reply->text.size())
            return out;
        std::expected<std::string, std::string> text = resp::reply_text(*reply);
        if (!text) return std::unexpected(std::move(text.error()));
        out.string = parse_text_value(*text);
        return out;
    }
    if (type == "hash") {
        auto pairs = resp::reply_text_pairs(*reply);
        if (!pairs) return std::unexpected(std::move(pairs.error()));
        sort_by_name(*pairs);
        out.kind = RedisContent::Kind::HashFields;
        out.fields.reserve(pairs->size());
        for (const auto& [name, value] : *pairs) out.fields.emplace_back(name, parse_text_value(value));
        return out;
    }
    if (type == "list" || type == "set") {
        auto texts = resp::reply_texts(*reply);
        if (!texts) return std::unexpected(std::move(texts.error()));
        const bool list = type == "list";
        if (!list) std::stable_sort(texts->begin(), texts->end());
        out.kind = list ? RedisContent::Kind::ListItems : RedisContent::Kind::SetMembers;
        out.items.reserve(texts->size());
        for (const std::string& text : *texts) out.items.push_back(parse_text_value(text));
        return out;
    }
    if (type == "zset") {
        auto pairs = resp::reply_text_pairs(*reply);
        if (!pairs) return std::unexpected(std::move(pairs.error()));
        out.kind = RedisContent::Kind::ZsetMembers;
        out.scored.reserve(pairs->size());
        for (auto& [member, score_text] : *pairs) {
            const std::optional<double> score = read_score(score_text);
            if (!score) return std::unexpected("the score \"" + score_text + "\" is no number");
            out.scored.emplace_back(std::move(member), *score);
        }
        return out;
    }
    if (type == "stream") {
        out.kind = RedisContent::Kind::StreamEntries;
        if (reply->kind != RespValue::Kind::Array) return out;
        for (const RespValue& item : reply->items)
            if (std::optional<StreamEntry> entry = parse_stream_entry(item)) out.entries.push_back(std::move(*entry));
        return out;
    }
    return out;
}

std::expected<RespValue, std::string> outcome_text(resp::RespConnection::Outcome outcome) {
    if (!outcome) return std::unexpected(std::move(outcome.error().message));
    return std::move(*outcome);
}

// The bytes a reply carries, to tell a batch of large values from one of small ones.
std::size_t reply_bytes(const resp::RespConnection::Outcome& outcome) {
    if (!outcome) return 0;
    std::size_t total = 0;
    std::vector<const RespValue*> pending{&*outcome};
    while (!pending.empty()) {
        const RespValue* value = pending.back();
        pending.pop_back();
        total += value->text.size() + 16;
        for (const RespValue& item : value->items) pending.push_back(&item);
    }
    return total;
}

}  // namespace

void RedisAdapter::fetch(const std::vector<NodeId>& keys, bool contents) const {
    Readahead& ahead = readahead();
    const auto message = [&](std::string_view command, NodeId node, const std::string& why) {
        return "redis: " + std::string(command) + " " + std::string(*nodes_[node].key) + ": " + why;
    };
    // What each key's read finds of its type: known, a failure to record, or nothing yet.
    std::unordered_map<NodeId, TypeAhead> found;
    std::vector<NodeId> untyped;
    for (const NodeId key : keys) {
        if (nodes_[key].type) {
            found[key] = TypeAhead{nodes_[key].type, {}};
        } else if (const auto pending = ahead.types.find(key); pending != ahead.types.end()) {
            found[key] = pending->second;
        } else {
            untyped.push_back(key);
        }
    }
    // A lost connection ends what the batch keeps where one read after another would have met
    // it: at the first command of the reads in order that got no answer.
    std::optional<std::string> lost;
    if (!untyped.empty()) {
        std::vector<std::vector<std::string_view>> commands;
        commands.reserve(untyped.size());
        for (const NodeId key : untyped) commands.push_back({"TYPE", *nodes_[key].key});
        std::vector<resp::RespConnection::Outcome> replies = connection_.pipeline(commands);
        for (std::size_t i = 0; i < replies.size(); ++i) {
            if (!replies[i] && !replies[i].error().server_error) {
                lost = std::move(replies[i].error().message);
                break;
            }
            std::expected<std::string, std::string> type =
                replies[i] ? resp::reply_text(*replies[i]) : std::unexpected(replies[i].error().message);
            found[untyped[i]] = type ? TypeAhead{std::move(*type), {}} : TypeAhead{std::nullopt, message("TYPE", untyped[i], type.error())};
        }
    }
    // The content command of every key whose type is known, in the batch's order, up to a loss.
    std::vector<NodeId> reading;
    std::vector<std::vector<std::string_view>> commands;
    for (const NodeId key : keys) {
        const auto type = found.find(key);
        if (type == found.end()) {
            // Its TYPE met the loss.
            TypeAhead struck{std::nullopt, message("TYPE", key, *lost)};
            if (contents) ahead.contents[key] = ContentAhead{{}, std::move(struck.failure)};
            else ahead.types[key] = std::move(struck);
            break;
        }
        if (!type->second.type) {
            ahead.types.erase(key);
            if (contents) ahead.contents[key] = ContentAhead{{}, std::move(type->second.failure)};
            else ahead.types[key] = std::move(type->second);
            continue;
        }
        if (!nodes_[key].type) ahead.types[key] = type->second;
        if (!contents) continue;
        std::optional<std::vector<std::string_view>> command = content_command(*type->second.type, *nodes_[key].key);
        if (!command) {
            ahead.contents[key] = ContentAhead{};
            continue;
        }
        if (lost) {
            ahead.contents[key] = ContentAhead{{}, message((*command)[0], key, *lost)};
            break;
        }
        reading.push_back(key);
        commands.push_back(std::move(*command));
    }
    if (commands.empty()) return;
    std::vector<resp::RespConnection::Outcome> replies = connection_.pipeline(commands);
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < replies.size(); ++i) {
        const NodeId key = reading[i];
        bytes += reply_bytes(replies[i]);
        const bool broke = !replies[i] && !replies[i].error().server_error;
        std::expected<RedisContent, std::string> content =
            read_content(*found[key].type, outcome_text(std::move(replies[i])));
        ahead.contents[key] = content ? ContentAhead{std::move(*content), {}}
                                      : ContentAhead{{}, message(commands[i][0], key, content.error())};
        if (broke) {
            // Nothing after the loss was asked on this connection: those keys are read again.
            for (auto it = std::find(keys.begin(), keys.end(), key) + 1; it != keys.end(); ++it) {
                ahead.contents.erase(*it);
                ahead.types.erase(*it);
            }
            break;
        }
    }
    // Large values are not read ahead many at a time.
    if (bytes > kBatchBytes && nodes_[keys.front()].parent)
        ahead.content_windows[*nodes_[keys.front()].parent].size = 0;
}

std::optional<std::string> RedisAdapter::key_type(NodeId node) const {
    RedisNode& n = nodes_[node];
    if (n.type) return n.type;
    Readahead& ahead = readahead();
    if (!ahead.types.contains(node)) {
        fetch(batch_of(node, ahead.type_windows, [&](NodeId key) { return !nodes_[key].type && !ahead.types.contains(key); }),
              false);
    }
    const auto found = ahead.types.find(node);
    if (found == ahead.types.end()) return std::nullopt;
    TypeAhead taken = std::move(found->second);
    ahead.types.erase(found);
    if (!taken.type) {
        // Not kept: a lost connection must not leave the key typed "none" for good.
        record_run_error(std::move(taken.failure));
        return std::nullopt;
    }
    nodes_[node].type = taken.type;
    return taken.type;
}

RedisContent RedisAdapter::read_value(NodeId node) const {
    Readahead& ahead = readahead();
    if (!ahead.contents.contains(node))
        fetch(batch_of(node, ahead.content_windows, [&](NodeId key) { return !ahead.contents.contains(key); }), true);
    const auto found = ahead.contents.find(node);
    RedisContent out;
    if (found == ahead.contents.end()) {
        out.failed = true;
        return out;
    }
    ContentAhead taken = std::move(found->second);
    ahead.contents.erase(found);
    // The type that was asked for this read is the key's from now on.
    if (const auto type = ahead.types.find(node); type != ahead.types.end()) {
        if (type->second.type) nodes_[node].type = std::move(type->second.type);
        ahead.types.erase(type);
    }
    if (!taken.failure.empty()) {
        record_run_error(std::move(taken.failure));
        out.failed = true;
        return out;
    }
    return std::move(taken.content);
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
    const std::string name(*n.key);
    if (key == "key") return Value::make_text(name);
    if (key == "type") return Value::make_text(key_type(node).value_or("none"));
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
    if (!key_index_) {
        key_index_.emplace();
        for (NodeId id = 0; id < nodes_.size(); ++id)
            if (nodes_[id].kind == RedisNodeKind::Segment && nodes_[id].key) key_index_->emplace(std::string(*nodes_[id].key), id);
    }
    if (label)
        if (const auto found = key_index_->find(std::string(*label) + ":" + target); found != key_index_->end())
            return found->second;
    if (const auto found = key_index_->find(target); found != key_index_->end()) return found->second;
    return std::nullopt;
}

}  // namespace tolvo::redis
