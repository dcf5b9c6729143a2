#pragma once

// The node metadata every source answers, computed by the executor from the tree shape and the
// node's identities: read as `:::key`.

#include <optional>
#include <string_view>

#include "core/adapter/adapter.h"
#include "core/value/value.h"

namespace tolvo {

// The value of one of the 31 keys ("id", "name", "index", "n-descendants", "provenance", ...),
// Null when a known key has nothing to report; none for any other key (compared byte for byte).
std::optional<Value> builtin_node_metadata(const Adapter& adapter, NodeId node, std::string_view key);

}  // namespace tolvo
