// The tree every snapshot log service shows: a root, under it the entries
// (or, for a service read table by table, one node per table and its entries
// under each), under an entry its structured fields, made the first time
// they are asked for. What a service knows of an entry (its instant, traits,
// summary line, well-known properties, metadata, the order in which a
// property name is looked for) is put into a LogEntry while it opens; the
// tree answers every operation from those.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/time/instant.h"
#include "logs/log_value.h"

namespace tolvo::logs {

// One place an entry's property is looked for: a range of the entry's own
// fields (`field` none), or of the members of one of them. The first field
// of that name in the range answers when it is a scalar; when it is not, the
// next place is tried.
struct LogLookup {
    std::optional<std::size_t> field;
    std::size_t begin = 0;
    std::size_t end = std::numeric_limits<std::size_t>::max();
};

struct LogEntry {
    Instant timestamp;
    // Breaks ties between equal instants: none first, then by bytes.
    std::optional<std::string> order_key;
    std::vector<std::string> traits;
    std::optional<Value> summary;  // the entry's value
    // Answered before any lookup, by exact name; an empty value answers none.
    std::vector<std::pair<std::string, std::optional<Value>>> known;
    LogFields fields;  // the entry's child nodes, in order
    std::vector<LogLookup> lookups;
    std::vector<std::pair<std::string, Value>> metadata;
};

struct LogTable {
    std::string name;
    std::vector<LogEntry> entries;
};

// Sorts stably by the absolute instant, then by the order key.
void sort_entries(std::vector<LogEntry>& entries);

class LogTreeAdapter final : public Adapter {
public:
    // One table puts its entries straight under the root; several put a
    // node named after each table there, with the trait "table". Where
    // `scalar_children` is false, only structured fields of an entry are
    // its children (the scalars are read as properties).
    LogTreeAdapter(std::vector<LogTable> tables, bool scalar_children);

    // Fields point into the entries held, so the adapter moves but is not copied.
    LogTreeAdapter(LogTreeAdapter&&) noexcept = default;
    LogTreeAdapter& operator=(LogTreeAdapter&&) noexcept = default;
    LogTreeAdapter(const LogTreeAdapter&) = delete;
    LogTreeAdapter& operator=(const LogTreeAdapter&) = delete;
    ~LogTreeAdapter() override = default;

    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    bool declares_references() const override { return false; }
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;

    // "/" and the names from the root down; an entry is "entry[N]", N
    // counting from 1 within its table.
    std::string locator(NodeId node) const;

private:
    enum class Kind : std::uint8_t { Root, Table, Entry, Field };
    struct Node {
        std::optional<NodeId> parent;
        Kind kind = Kind::Root;
        std::size_t table = 0;
        std::size_t entry = 0;
        const LogField* field = nullptr;  // Field: its name and value (an item has no name)
        const LogValue* item = nullptr;   // Field: an array item
        std::optional<std::vector<NodeId>> children;
    };

    const Node* node_at(NodeId node) const;
    const LogEntry* entry_of(const Node& node) const;
    const LogValue* value_of(const Node& node) const;
    NodeId add(Node node) const;
    std::vector<NodeId> add_entries(NodeId parent, std::size_t table) const;
    std::vector<NodeId> add_fields(NodeId parent, const LogValue& value) const;

    std::vector<LogTable> tables_;
    bool scalar_children_ = true;
    mutable std::vector<Node> nodes_;
};

}  // namespace tolvo::logs
