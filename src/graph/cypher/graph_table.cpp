#include "graph/cypher/graph_table.h"

#include <functional>

#include "core/value/text.h"

namespace tolvo::cypher {

std::optional<std::vector<Link>> EdgeCache::get(NodeId node, bool incoming) const {
    const auto found = lists_.find(node * 2 + (incoming ? 1 : 0));
    if (found == lists_.end()) return std::nullopt;
    return found->second;
}

void EdgeCache::insert(NodeId node, bool incoming, std::vector<Link> links) {
    lists_[node * 2 + (incoming ? 1 : 0)] = std::move(links);
}

std::size_t LinkPropertyCache::KeyHash::operator()(const Key& key) const {
    std::size_t h = std::hash<std::string>()(key.type);
    h = h * 1000003u ^ std::hash<NodeId>()(key.start);
    return h * 1000003u ^ std::hash<NodeId>()(key.end);
}

const PropertyList* LinkPropertyCache::find(std::string_view type, NodeId start, NodeId end) const {
    const auto found = entries_.find(Key{std::string(type), start, end});
    return found == entries_.end() ? nullptr : &found->second;
}

void LinkPropertyCache::record(std::string type, NodeId start, NodeId end, PropertyList properties) {
    entries_.try_emplace(Key{std::move(type), start, end}, std::move(properties));
}

void LinkPropertyCache::replace(std::string type, NodeId start, NodeId end, PropertyList properties) {
    entries_[Key{std::move(type), start, end}] = std::move(properties);
}

const Value* find_property(const PropertyList& properties, std::string_view name) {
    for (const auto& [key, value] : properties)
        if (key == name) return &value;
    return nullptr;
}

GraphTable::GraphTable(std::vector<std::string> labels, std::vector<std::string> keys)
    : labels_(std::move(labels)), keys_(std::move(keys)) {
    entries_.reserve(labels_.size() + 1);
    entries_.push_back(GraphEntry{});
    for (const std::string& label : labels_) {
        GraphEntry entry;
        entry.parent = 0;
        entry.name = label;
        entry.kind = GraphNodeKind::Label;
        entries_.push_back(std::move(entry));
    }
}

const GraphEntry& GraphTable::entry(NodeId node) const { return node < entries_.size() ? entries_[node] : entries_[0]; }

GraphEntry& GraphTable::entry(NodeId node) { return node < entries_.size() ? entries_[node] : entries_[0]; }

std::optional<NodeId> GraphTable::find(std::string_view identity) const {
    const auto found = identities_.find(std::string(identity));
    if (found == identities_.end()) return std::nullopt;
    return found->second;
}

NodeId GraphTable::intern(std::string identity, std::vector<std::string> labels, PropertyList properties,
                          std::string fallback_name) {
    if (std::optional<NodeId> known = find(identity)) return *known;
    GraphEntry entry;
    entry.kind = GraphNodeKind::Node;
    for (const std::string& key : keys_) {
        if (const Value* value = find_property(properties, key)) {
            entry.name = value_display(*value);
            break;
        }
    }
    if (!entry.name) entry.name = std::move(fallback_name);
    if (!labels.empty()) {
        for (std::size_t i = 0; i < labels_.size(); ++i) {
            if (labels_[i] != labels.front()) continue;
            entry.parent = static_cast<NodeId>(i + 1);
            break;
        }
    }
    entry.labels = std::move(labels);
    entry.properties = std::move(properties);
    entry.identity = identity;
    const NodeId id = entries_.size();
    entries_.push_back(std::move(entry));
    identities_.emplace(std::move(identity), id);
    return id;
}

std::vector<NodeId> GraphTable::children_of_root() const {
    std::vector<NodeId> out;
    out.reserve(labels_.size());
    for (std::size_t i = 0; i < labels_.size(); ++i) out.push_back(static_cast<NodeId>(i + 1));
    return out;
}

std::optional<std::string> GraphTable::name(NodeId node) const { return entry(node).name; }

std::optional<NodeId> GraphTable::parent(NodeId node) const { return entry(node).parent; }

std::vector<std::string> GraphTable::traits(NodeId node) const {
    const GraphEntry& e = entry(node);
    if (e.kind == GraphNodeKind::Label) return {"label"};
    if (e.kind == GraphNodeKind::Node) return e.labels;
    return {};
}

std::optional<Value> GraphTable::property(NodeId node, std::string_view name) const {
    const GraphEntry& e = entry(node);
    if (e.kind != GraphNodeKind::Node) return std::nullopt;
    const Value* value = find_property(e.properties, name);
    if (value == nullptr || value->is_null()) return std::nullopt;
    return *value;
}

std::optional<std::string> GraphTable::reference_label(NodeId node) const {
    const GraphEntry& e = entry(node);
    if (e.kind != GraphNodeKind::Node || !e.parent) return std::nullopt;
    return entry(*e.parent).name;
}

std::string GraphTable::locator(NodeId node) const {
    std::vector<const std::string*> names;
    std::optional<NodeId> at = node;
    // The table's parents point only at label nodes and the root, so the walk is at most two steps.
    for (int steps = 0; at && steps < 3; ++steps) {
        const GraphEntry& e = entry(*at);
        if (e.name) names.push_back(&*e.name);
        at = e.parent;
    }
    if (names.empty()) return "/";
    std::string out;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        out += '/';
        out += **it;
    }
    return out;
}

Value GraphTable::label_list() const {
    ValueList items;
    items.reserve(labels_.size());
    for (const std::string& label : labels_) items.push_back(Value::make_text(label));
    return make_list_value(std::move(items));
}

}  // namespace tolvo::cypher
