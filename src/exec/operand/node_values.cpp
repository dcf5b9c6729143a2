#include <algorithm>
#include <string>

#include "exec/navigate/path_driver.h"
#include "exec/operand/node_metadata.h"

namespace tolvo {

Value node_field_value(const Adapter& adapter, NodeId node, const Projection& projection) {
    const std::string_view key = projection.key ? std::string_view(*projection.key) : std::string_view();
    switch (projection.kind) {
    case ProjectionKind::Property: {
        if (!projection.key) return adapter.default_value(node).value_or(Value());
        if (std::optional<Value> value = adapter.property(node, key)) return std::move(*value);
        std::vector<std::string_view> meta_keys = adapter.property_metadata_keys(node);
        if (std::find(meta_keys.begin(), meta_keys.end(), key) == meta_keys.end()) return Value();
        return adapter.metadata(node, key).value_or(Value());
    }
    case ProjectionKind::CoreMeta:
        return builtin_node_metadata(adapter, node, key).value_or(Value());
    case ProjectionKind::AdapterMeta:
        return adapter.metadata(node, key).value_or(Value());
    }
    return Value();
}

}  // namespace tolvo
