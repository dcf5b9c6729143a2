// A Kafka cluster as a tree: the root holds one node per topic, a topic its records (every
// partition's, inside the target's time window, read the first time they are asked for) as
// message nodes, and a message whose value is a JSON object or array the members of that value.
// A failed topic read is recorded for the run and read again the next time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/adapter/adapter.h"
#include "formats/json/value_tree.h"
#include "services/kafka/client.h"
#include "services/kafka/target.h"

namespace tolvo::kafka {

struct KafkaMessage {
    std::size_t topic = 0;  // index into the adapter's topics
    std::optional<std::string> key;  // when the key is valid UTF-8
    std::optional<json::JsonValue> json;  // a value that is a JSON object or array
    Value scalar;                         // otherwise: the value's text, or Null
    std::vector<std::pair<std::string, std::string>> headers;  // in the record's order, repeats kept
    std::int64_t offset = 0;
    std::int64_t timestamp_ms = 0;
    std::int32_t partition = 0;
};

// One record as a message: the key and header values as UTF-8, the value as JSON when it reads
// as an object or array.
KafkaMessage convert_record(const FetchedRecord& record, std::size_t topic, std::int32_t partition);

enum class KafkaNodeKind : std::uint8_t { Root, Topic, Message, Member };

struct KafkaNode {
    std::optional<NodeId> parent;
    std::optional<std::string> name;
    KafkaNodeKind kind = KafkaNodeKind::Root;
    std::size_t index = 0;                     // Topic: into topics; Message: into messages
    const json::JsonValue* member = nullptr;   // Member: the value inside its message
    std::optional<std::vector<NodeId>> children;
};

class KafkaAdapter final : public Adapter {
public:
    static std::expected<KafkaAdapter, KafkaError> open(std::string_view target);

    // Member nodes point into the messages held, so the adapter moves but is not copied.
    KafkaAdapter(KafkaAdapter&&) noexcept = default;
    KafkaAdapter& operator=(KafkaAdapter&&) noexcept = default;
    KafkaAdapter(const KafkaAdapter&) = delete;
    KafkaAdapter& operator=(const KafkaAdapter&) = delete;
    ~KafkaAdapter() override = default;

    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    std::optional<std::string> reference_label(NodeId node) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                  std::optional<std::string_view> label) const override;

    std::string locator(NodeId node) const;

private:
    KafkaAdapter(KafkaTarget target, std::unique_ptr<KafkaClient> client);

    const KafkaNode* node_at(NodeId node) const;
    NodeId add_node(KafkaNode node) const;
    const KafkaMessage* message_of(const KafkaNode& node) const;
    // The JSON object or array a message or member holds, if any.
    const json::JsonValue* structured(const KafkaNode& node) const;
    // The topic's messages, or none when a partition could not be read (the run is told).
    std::optional<std::vector<NodeId>> read_topic(NodeId node, std::size_t topic) const;
    std::vector<NodeId> add_members(NodeId parent, const json::JsonValue& value) const;

    KafkaTarget target_;
    std::unique_ptr<KafkaClient> client_;
    std::vector<TopicListing> topics_;
    // A deque, so that member nodes may point into the messages it holds.
    mutable std::deque<KafkaMessage> messages_;
    mutable std::vector<KafkaNode> nodes_;
};

}  // namespace tolvo::kafka
