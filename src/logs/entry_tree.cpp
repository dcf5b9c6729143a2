#include "logs/entry_tree.h"

#include <algorithm>

namespace tolvo::logs {

namespace {

bool before(const LogEntry& a, const LogEntry& b) {
    if (a.timestamp.secs != b.timestamp.secs) return a.timestamp.secs < b.timestamp.secs;
    if (a.timestamp.nanos != b.timestamp.nanos) return a.timestamp.nanos < b.timestamp.nanos;
    if (!a.order_key || !b.order_key) return !a.order_key && b.order_key;
    return *a.order_key < *b.order_key;  // char_traits<char> compares bytes as unsigned
}

std::optional<Value> member_scalar(const LogValue& value, std::string_view name) {
    const LogFields* fields = value.fields();
    if (fields == nullptr) return std::nullopt;
    for (const LogField& field : *fields)
        if (field.name == name) return log_value_scalar(field.value);
    return std::nullopt;
}

}  // namespace

void sort_entries(std::vector<LogEntry>& entries) {
    // Services mostly answer in time order already; a sort would still move every entry.
    if (std::is_sorted(entries.begin(), entries.end(), before)) return;
    std::stable_sort(entries.begin(), entries.end(), before);
}

LogTreeAdapter::LogTreeAdapter(std::vector<LogTable> tables, bool scalar_children)
    : tables_(std::move(tables)), scalar_children_(scalar_children) {
    nodes_.push_back(Node{});
    std::vector<NodeId> first;
    if (tables_.size() == 1) {
        first = add_entries(0, 0);
    } else {
        for (std::size_t t = 0; t < tables_.size(); ++t) {
            Node node;
            node.parent = 0;
            node.kind = Kind::Table;
            node.table = t;
            first.push_back(add(std::move(node)));
        }
    }
    nodes_[0].children = std::move(first);
}

NodeId LogTreeAdapter::add(Node node) const {
    nodes_.push_back(std::move(node));
    return static_cast<NodeId>(nodes_.size() - 1);
}

const LogTreeAdapter::Node* LogTreeAdapter::node_at(NodeId node) const {
    return node < nodes_.size() ? &nodes_[node] : nullptr;
}

const LogEntry* LogTreeAdapter::entry_of(const Node& node) const {
    return node.kind == Kind::Entry ? &tables_[node.table].entries[node.entry] : nullptr;
}

const LogValue* LogTreeAdapter::value_of(const Node& node) const {
    if (node.kind != Kind::Field) return nullptr;
    return node.field != nullptr ? &node.field->value : node.item;
}

std::vector<NodeId> LogTreeAdapter::add_entries(NodeId parent, std::size_t table) const {
    const std::size_t count = tables_[table].entries.size();
    std::vector<NodeId> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Node node;
        node.parent = parent;
        node.kind = Kind::Entry;
        node.table = table;
        node.entry = i;
        out.push_back(add(std::move(node)));
    }
    return out;
}

std::vector<NodeId> LogTreeAdapter::add_fields(NodeId parent, const LogValue& value) const {
    std::vector<NodeId> out;
    if (const LogFields* fields = value.fields()) {
        out.reserve(fields->size());
        for (const LogField& field : *fields) {
            Node node;
            node.parent = parent;
            node.kind = Kind::Field;
            node.field = &field;
            out.push_back(add(std::move(node)));
        }
    } else if (const LogItems* items = value.items()) {
        out.reserve(items->size());
        for (const LogValue& item : *items) {
            Node node;
            node.parent = parent;
            node.kind = Kind::Field;
            node.item = &item;
            out.push_back(add(std::move(node)));
        }
    }
    return out;
}

std::vector<NodeId> LogTreeAdapter::children(NodeId node) const {
    const Node* at = node_at(node);
    if (at == nullptr) return {};
    if (at->children) return *at->children;
    std::vector<NodeId> out;
    switch (at->kind) {
        case Kind::Root: return {};
        case Kind::Table: out = add_entries(node, at->table); break;
        case Kind::Entry: {
            const LogEntry* entry = entry_of(*at);
            for (const LogField& field : entry->fields) {
                if (!scalar_children_ && field.value.scalar() != nullptr) continue;
                Node child;
                child.parent = node;
                child.kind = Kind::Field;
                child.field = &field;
                out.push_back(add(std::move(child)));
            }
            break;
        }
        case Kind::Field: out = add_fields(node, *value_of(*at)); break;
    }
    nodes_[node].children = out;
    return out;
}

std::optional<std::string> LogTreeAdapter::name(NodeId node) const {
    const Node* at = node_at(node);
    if (at == nullptr) return std::nullopt;
    switch (at->kind) {
        case Kind::Root: return std::nullopt;
        case Kind::Table: return tables_[at->table].name;
        case Kind::Entry: return std::string("entry");
        case Kind::Field: return at->field != nullptr ? std::optional(at->field->name) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<NodeId> LogTreeAdapter::parent(NodeId node) const {
    const Node* at = node_at(node);
    return at == nullptr ? std::nullopt : at->parent;
}

std::vector<std::string> LogTreeAdapter::traits(NodeId node) const {
    const Node* at = node_at(node);
    if (at == nullptr) return {};
    if (at->kind == Kind::Table) return {"table"};
    if (const LogEntry* entry = entry_of(*at)) return entry->traits;
    return {};
}

std::optional<Value> LogTreeAdapter::property(NodeId node, std::string_view name) const {
    const Node* at = node_at(node);
    if (at == nullptr) return std::nullopt;
    if (const LogValue* value = value_of(*at)) return member_scalar(*value, name);
    const LogEntry* entry = entry_of(*at);
    if (entry == nullptr) return std::nullopt;
    for (const auto& [known, value] : entry->known)
        if (known == name) return value;
    for (const LogLookup& lookup : entry->lookups) {
        const LogFields* range = &entry->fields;
        if (lookup.field) range = *lookup.field < entry->fields.size() ? entry->fields[*lookup.field].value.fields() : nullptr;
        if (range == nullptr) continue;
        const std::size_t end = std::min(lookup.end, range->size());
        for (std::size_t i = lookup.begin; i < end; ++i) {
            if ((*range)[i].name != name) continue;
            if (const Value* scalar = (*range)[i].value.scalar()) return *scalar;
            break;
        }
    }
    return std::nullopt;
}

std::optional<Value> LogTreeAdapter::default_value(NodeId node) const {
    const Node* at = node_at(node);
    if (at == nullptr) return std::nullopt;
    if (const LogValue* value = value_of(*at)) return log_value_scalar(*value);
    const LogEntry* entry = entry_of(*at);
    return entry == nullptr ? std::nullopt : entry->summary;
}

std::optional<Value> LogTreeAdapter::metadata(NodeId node, std::string_view key) const {
    const Node* at = node_at(node);
    const LogEntry* entry = at == nullptr ? nullptr : entry_of(*at);
    if (entry == nullptr) return std::nullopt;
    for (const auto& [name, value] : entry->metadata)
        if (name == key) return value;
    return std::nullopt;
}

std::string LogTreeAdapter::locator(NodeId node) const {
    std::vector<std::string> segments;
    for (std::optional<NodeId> at = node; at && *at != 0;) {
        const Node* current = node_at(*at);
        if (current == nullptr) break;
        if (current->kind == Kind::Entry) segments.push_back("entry[" + std::to_string(current->entry + 1) + "]");
        else segments.push_back(name(*at).value_or(std::string()));
        at = current->parent;
    }
    std::string out;
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) out += "/" + *it;
    return out.empty() ? "/" : out;
}

}  // namespace tolvo::logs
