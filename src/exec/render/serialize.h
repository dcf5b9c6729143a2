// The subtree under a node written as one value, as JSON text or as XML,
// over any adapter. The walks keep their frames on the heap, so a subtree
// of any depth is written without recursion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/adapter/adapter.h"
#include "core/value/value.h"

namespace tolvo {

// Children become fields named by their names, then the properties that no
// child's name already took; fields named "0", "1", … in order make a list;
// a node without fields gives its default value, else null.
Value node_to_value(const Adapter& adapter, NodeId node);

// The number of the node's siblings; none when it has no parent.
std::optional<std::uint64_t> sibling_count(const Adapter& adapter, NodeId node);

// The subtree as one line of JSON, shaped as node_to_value shapes it.
std::string node_to_json(const Adapter& adapter, NodeId node);

// The subtree as one XML element of the given name (replaced by "item"
// when it is not an XML name).
std::string node_to_xml(const Adapter& adapter, NodeId node, std::string_view element);

// The node's element under its own name; for a node without a name the
// elements of its children, one after another.
std::string node_xml_fragment(const Adapter& adapter, NodeId node);

}  // namespace tolvo
