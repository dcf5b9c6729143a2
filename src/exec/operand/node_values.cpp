#include <algorithm>
#include <string>

#include "exec/navigate/path_driver.h"
#include "exec/operand/node_metadata.h"

namespace tolvo {

void read_node_field(const Adapter& adapter, NodeId node, const Projection& projection, Value& place) {
    const std::string_view key = projection.key ? std::string_view(*projection.key) : std::string_view();
    switch (projection.kind) {
    case ProjectionKind::Property: {
        if (!projection.key) {
            place = adapter.default_value(node).value_or(Value());
            return;
        }
        if (adapter.property_into(node, key, place)) return;
        std::vector<std::string_view> meta_keys = adapter.property_metadata_keys(node);
        if (std::find(meta_keys.begin(), meta_keys.end(), key) == meta_keys.end()) place = Value();
        else place = adapter.metadata(node, key).value_or(Value());
        return;
    }
    case ProjectionKind::CoreMeta:
        place = builtin_node_metadata(adapter, node, key).value_or(Value());
        return;
    case ProjectionKind::AdapterMeta:
        place = adapter.metadata(node, key).value_or(Value());
        return;
    }
    place = Value();
}

Value node_field_value(const Adapter& adapter, NodeId node, const Projection& projection) {
    Value value;
    read_node_field(adapter, node, projection, value);
    return value;
}

}  // namespace tolvo
