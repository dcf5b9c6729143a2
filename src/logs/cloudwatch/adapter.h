// A bounded window of CloudWatch Logs events as a tree: one group's entries
// under the root, or every log group under the root with its entries read
// the first time they are asked for. A message that is a JSON object gives
// the entry field nodes; a failed group read is recorded for the run and
// read again the next time.
#pragma once

#include <cstddef>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapter/adapter.h"
#include "logs/cloudwatch/requests.h"
#include "logs/cloudwatch/target.h"

namespace tolvo::cwlogs {

enum class CwlNodeKind : std::uint8_t { Root, Group, Entry, Field };

struct CwlNode {
    std::optional<NodeId> parent;
    std::optional<std::string> name;
    CwlNodeKind kind = CwlNodeKind::Root;
    std::string group_name;                  // Group: the full log group name
    std::size_t group = 0;                   // Entry: index into the groups read
    std::size_t event = 0;                   // Entry: index into that group's events
    const logs::LogValue* field = nullptr;   // Field: the value inside its event's message
    std::optional<std::vector<NodeId>> children;
};

struct CwlGroup {
    std::string name;
    std::vector<CwlEvent> events;
};

class CwlAdapter final : public Adapter {
public:
    // Reads the target at the clock's current second and sends the requests.
    static std::expected<CwlAdapter, CwlError> open(std::string_view target);
    // With the target already read and the operations sent by the poster.
    static std::expected<CwlAdapter, CwlError> open(CwlTarget target, CwlPoster post);

    // Field nodes point into the events held, so the adapter moves but is not copied.
    CwlAdapter(CwlAdapter&&) noexcept = default;
    CwlAdapter& operator=(CwlAdapter&&) noexcept = default;
    CwlAdapter(const CwlAdapter&) = delete;
    CwlAdapter& operator=(const CwlAdapter&) = delete;
    ~CwlAdapter() override = default;

    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    bool declares_references() const override { return false; }
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;

    std::string locator(NodeId node) const;

private:
    CwlAdapter(CwlTarget target, CwlPoster post);

    NodeId add_node(CwlNode node) const;
    const CwlNode* node_at(NodeId node) const;
    const CwlEvent* event_of(const CwlNode& node) const;
    // One entry node a event of the group just read, under the parent.
    std::vector<NodeId> add_entries(NodeId parent, std::size_t group) const;
    std::vector<NodeId> add_fields(NodeId parent, const logs::LogValue& value) const;
    std::expected<std::vector<CwlEvent>, CwlError> fetch(std::string_view group) const;

    CwlTarget target_;
    CwlPoster post_;  // empty: sign and send with the thread's agent
    // A deque, so that field nodes may point into the events it holds.
    mutable std::deque<CwlGroup> groups_;
    mutable std::vector<CwlNode> nodes_;
};

}  // namespace tolvo::cwlogs
