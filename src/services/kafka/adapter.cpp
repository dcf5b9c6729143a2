#include "services/kafka/adapter.h"

#include <algorithm>
#include <limits>

#include "core/value/text.h"
#include "exec/run/frame.h"

namespace tolvo::kafka {

namespace {

// Whole milliseconds from which a record lies at or after the instant.
std::int64_t ceil_ms(const Instant& at) {
    std::int64_t ms = 0;
    if (__builtin_mul_overflow(at.secs, std::int64_t{1000}, &ms))
        return at.secs < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    const std::int64_t part = (at.nanos + 999'999) / 1'000'000;
    return ms > std::numeric_limits<std::int64_t>::max() - part ? std::numeric_limits<std::int64_t>::max() : ms + part;
}

Instant instant_of(std::int64_t ms) {
    return Instant{floor_div(ms, 1000), static_cast<std::uint32_t>(floor_mod(ms, 1000)) * 1'000'000u, std::nullopt};
}

std::optional<Value> json_scalar(const json::JsonValue& value) {
    using Kind = json::JsonValue::Kind;
    switch (value.kind) {
        case Kind::Null: return Value::null();
        case Kind::Bool: return Value::make_bool(value.boolean);
        case Kind::Int: return Value::make_int(value.sint);
        case Kind::UInt:
            if (value.uint <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return Value::make_int(static_cast<std::int64_t>(value.uint));
            return Value::make_float(static_cast<double>(value.uint));
        case Kind::Float: return Value::make_float(value.number);
        case Kind::String: return Value::make_text(value.text);
        case Kind::Array:
        case Kind::Object: break;
    }
    return std::nullopt;
}

}  // namespace

KafkaAdapter::KafkaAdapter(KafkaTarget target, std::unique_ptr<KafkaClient> client)
    : target_(std::move(target)), client_(std::move(client)) {
    nodes_.push_back(KafkaNode{});
}

std::expected<KafkaAdapter, KafkaError> KafkaAdapter::open(std::string_view target) {
    std::expected<KafkaTarget, KafkaError> read = read_kafka_target(target);
    if (!read) return std::unexpected(std::move(read.error()));
    std::expected<std::unique_ptr<KafkaClient>, KafkaError> client = KafkaClient::connect(*read);
    if (!client) return std::unexpected(std::move(client.error()));
    const std::vector<TopicListing>& listed = (*client)->topics();
    // A topic the target names must exist: a misspelt name would otherwise show as nothing.
    if (read->topics)
        for (const std::string& wanted : *read->topics)
            if (!wanted.empty() && std::none_of(listed.begin(), listed.end(),
                                                [&](const TopicListing& topic) { return topic.name == wanted; }))
                return std::unexpected(KafkaError::kafka("no topic " + wanted + " in the cluster"));
    std::vector<TopicListing> kept;
    for (const TopicListing& topic : listed) {
        if (!read->internal && topic.name.starts_with("__")) continue;
        if (read->topics && std::find(read->topics->begin(), read->topics->end(), topic.name) == read->topics->end())
            continue;
        kept.push_back(topic);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const TopicListing& a, const TopicListing& b) {
        return std::string_view(a.name) < std::string_view(b.name);
    });
    KafkaAdapter adapter(std::move(*read), std::move(*client));
    adapter.topics_ = std::move(kept);
    std::vector<NodeId> ids;
    for (std::size_t i = 0; i < adapter.topics_.size(); ++i) {
        KafkaNode node;
        node.parent = 0;
        node.name = adapter.topics_[i].name;
        node.kind = KafkaNodeKind::Topic;
        node.index = i;
        ids.push_back(adapter.add_node(std::move(node)));
    }
    adapter.nodes_[0].children = std::move(ids);
    return adapter;
}

const KafkaNode* KafkaAdapter::node_at(NodeId node) const { return node < nodes_.size() ? &nodes_[node] : nullptr; }

NodeId KafkaAdapter::add_node(KafkaNode node) const {
    nodes_.push_back(std::move(node));
    return static_cast<NodeId>(nodes_.size() - 1);
}

const KafkaMessage* KafkaAdapter::message_of(const KafkaNode& node) const {
    return node.kind == KafkaNodeKind::Message ? &messages_[node.index] : nullptr;
}

const json::JsonValue* KafkaAdapter::structured(const KafkaNode& node) const {
    if (node.kind == KafkaNodeKind::Member) return node.member->kind == json::JsonValue::Kind::Array ||
                                                          node.member->kind == json::JsonValue::Kind::Object
                                                      ? node.member
                                                      : nullptr;
    const KafkaMessage* message = message_of(node);
    return message != nullptr && message->json ? &*message->json : nullptr;
}

std::optional<std::vector<NodeId>> KafkaAdapter::read_topic(NodeId node, std::size_t topic) const {
    const TopicListing& listing = topics_[topic];
    const RecordWindow window{target_.from ? std::optional(ceil_ms(*target_.from)) : std::nullopt,
                              target_.until ? std::optional(ceil_ms(*target_.until)) : std::nullopt};
    std::vector<KafkaMessage> gathered;
    for (const std::int32_t partition : listing.partitions) {
        std::expected<std::vector<FetchedRecord>, std::string> records =
            client_->fetch_partition_records(listing.name, partition, window);
        if (!records) {
            record_run_error("kafka: reading topic " + listing.name + ": kafka: " + listing.name + "/" +
                             std::to_string(partition) + ": " + records.error());
            return std::nullopt;
        }
        for (const FetchedRecord& record : *records) gathered.push_back(convert_record(record, topic, partition));
    }
    std::stable_sort(gathered.begin(), gathered.end(), [](const KafkaMessage& a, const KafkaMessage& b) {
        if (a.timestamp_ms != b.timestamp_ms) return a.timestamp_ms < b.timestamp_ms;
        if (a.partition != b.partition) return a.partition < b.partition;
        return a.offset < b.offset;
    });
    std::vector<NodeId> ids;
    ids.reserve(gathered.size());
    for (KafkaMessage& message : gathered) {
        KafkaNode child;
        child.parent = node;
        child.name = message.key;
        child.kind = KafkaNodeKind::Message;
        child.index = messages_.size();
        messages_.push_back(std::move(message));
        ids.push_back(add_node(std::move(child)));
    }
    return ids;
}

std::vector<NodeId> KafkaAdapter::add_members(NodeId parent, const json::JsonValue& value) const {
    std::vector<NodeId> out;
    auto add = [&](std::optional<std::string> name, const json::JsonValue& content) {
        KafkaNode node;
        node.parent = parent;
        node.name = std::move(name);
        node.kind = KafkaNodeKind::Member;
        node.member = &content;
        out.push_back(add_node(std::move(node)));
    };
    for (const auto& [key, content] : value.members) add(key, content);
    for (const json::JsonValue& item : value.items) add(std::nullopt, item);
    return out;
}

std::vector<NodeId> KafkaAdapter::children(NodeId node) const {
    const KafkaNode* at = node_at(node);
    if (at == nullptr) return {};
    if (at->children) return *at->children;
    std::vector<NodeId> out;
    if (at->kind == KafkaNodeKind::Topic) {
        const std::size_t topic = at->index;
        std::optional<std::vector<NodeId>> read = read_topic(node, topic);
        // A failed read stores nothing, so that the next run asks again.
        if (!read) return {};
        out = std::move(*read);
    } else if (const json::JsonValue* value = structured(*at)) {
        out = add_members(node, *value);
    }
    nodes_[node].children = out;
    return out;
}

std::optional<std::string> KafkaAdapter::name(NodeId node) const {
    const KafkaNode* at = node_at(node);
    return at == nullptr ? std::nullopt : at->name;
}

std::optional<NodeId> KafkaAdapter::parent(NodeId node) const {
    const KafkaNode* at = node_at(node);
    return at == nullptr ? std::nullopt : at->parent;
}

std::vector<std::string> KafkaAdapter::traits(NodeId node) const {
    const KafkaNode* at = node_at(node);
    if (at == nullptr) return {};
    if (at->kind == KafkaNodeKind::Topic) return {"topic"};
    if (at->kind == KafkaNodeKind::Message) return {"message"};
    return {};
}

std::optional<Value> KafkaAdapter::property(NodeId node, std::string_view name) const {
    const KafkaNode* at = node_at(node);
    const json::JsonValue* value = at == nullptr ? nullptr : structured(*at);
    if (value == nullptr) return std::nullopt;
    for (const auto& [key, content] : value->members)
        if (key == name) return json_scalar(content);
    return std::nullopt;
}

std::optional<std::string> KafkaAdapter::reference_label(NodeId node) const {
    const KafkaNode* at = node_at(node);
    if (at == nullptr || !at->parent) return std::nullopt;
    return nodes_[*at->parent].name;
}

std::optional<Value> KafkaAdapter::default_value(NodeId node) const {
    const KafkaNode* at = node_at(node);
    if (at == nullptr) return std::nullopt;
    if (at->kind == KafkaNodeKind::Member) return json_scalar(*at->member);
    const KafkaMessage* message = message_of(*at);
    if (message == nullptr || message->json) return std::nullopt;
    return message->scalar;
}

std::optional<Value> KafkaAdapter::metadata(NodeId node, std::string_view key) const {
    const KafkaNode* at = node_at(node);
    if (at == nullptr) return std::nullopt;
    if (at->kind == KafkaNodeKind::Topic) {
        if (key != "partitions") return std::nullopt;
        return Value::make_int(static_cast<std::int64_t>(topics_[at->index].partitions.size()));
    }
    const KafkaMessage* message = message_of(*at);
    if (message == nullptr) return std::nullopt;
    if (key == "ts") return Value::make_instant(instant_of(message->timestamp_ms));
    if (key == "key") return message->key ? std::optional(Value::make_text(*message->key)) : std::nullopt;
    if (key == "topic") return Value::make_text(topics_[message->topic].name);
    if (key == "offset") return Value::make_int(message->offset);
    if (key == "partition") return Value::make_int(message->partition);
    // A header sent more than once gives all its values, in the record's order.
    ValueList values;
    for (const auto& [name, text] : message->headers)
        if (name == key) values.push_back(Value::make_text(text));
    if (values.empty()) return std::nullopt;
    if (values.size() == 1) return std::move(values.front());
    return Value::make_list(std::move(values));
}

std::optional<NodeId> KafkaAdapter::resolve(NodeId node, std::string_view property_name,
                                            std::optional<std::string_view> label) const {
    const std::optional<Value> value = property(node, property_name);
    if (!value) return std::nullopt;
    const std::string wanted = value_display(*value);
    std::vector<std::string> candidates;
    if (label) {
        candidates.emplace_back(*label);
    } else {
        std::string_view base = property_name;
        if (base.size() > 2 && base.ends_with("_id")) base.remove_suffix(3);
        candidates = {std::string(base) + "s", std::string(base)};
    }
    for (const std::string& candidate : candidates) {
        const std::vector<NodeId>& topics = *nodes_[0].children;
        const auto topic = std::find_if(topics.begin(), topics.end(),
                                        [&](NodeId id) { return nodes_[id].name == candidate; });
        if (topic == topics.end()) continue;
        const std::vector<NodeId> messages = children(*topic);
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if (nodes_[*it].name == wanted) return *it;
    }
    return std::nullopt;
}

std::string KafkaAdapter::locator(NodeId node) const {
    std::vector<std::string> steps;
    for (const KafkaNode* at = node_at(node); at != nullptr && at->parent; at = node_at(*at->parent)) {
        if (at->name) steps.push_back(*at->name);
        else if (const KafkaMessage* message = message_of(*at))
            steps.push_back("@p" + std::to_string(message->partition) + ":" + std::to_string(message->offset));
    }
    std::string out;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) out += "/" + *it;
    return out.empty() ? "/" : out;
}

}  // namespace tolvo::kafka
