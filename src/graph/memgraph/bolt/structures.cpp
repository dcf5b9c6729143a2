#include "graph/memgraph/bolt/structures.h"

namespace tolvo::bolt {

using Kind = PackValue::Kind;

std::optional<NodeCell> read_node(const PackValue& value) {
    // Later protocol versions append fields (element ids); the first three stay.
    if (value.kind != Kind::Struct || value.tag != tag::kNode || value.items.size() < 3) return std::nullopt;
    const PackValue& id = value.items[0];
    const PackValue& labels = value.items[1];
    const PackValue& properties = value.items[2];
    if (id.kind != Kind::Int || labels.kind != Kind::List || properties.kind != Kind::Map) return std::nullopt;
    NodeCell out;
    out.id = id.integer;
    out.labels.reserve(labels.items.size());
    for (const PackValue& label : labels.items) {
        if (label.kind != Kind::String) return std::nullopt;
        out.labels.push_back(label.text);
    }
    out.properties = &properties;
    return out;
}

std::optional<RelationshipCell> read_relationship(const PackValue& value) {
    // Id, start id, end id, type, properties.
    if (value.kind != Kind::Struct || value.tag != tag::kRelationship || value.items.size() < 5) return std::nullopt;
    const PackValue& type = value.items[3];
    const PackValue& properties = value.items[4];
    if (type.kind != Kind::String || properties.kind != Kind::Map) return std::nullopt;
    return RelationshipCell{type.text, &properties};
}

}  // namespace tolvo::bolt
