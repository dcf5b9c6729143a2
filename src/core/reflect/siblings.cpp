#include "core/reflect/siblings.h"

namespace tolvo {

std::vector<NodeId> same_name_siblings(const std::vector<QueryNode>& nodes, const std::vector<NodeId>& children,
                                       NodeId node) {
    std::vector<NodeId> out;
    if (node >= nodes.size()) return out;
    const std::optional<std::string>& wanted = nodes[node].name;
    for (NodeId child : children)
        if (child < nodes.size() && nodes[child].name == wanted) out.push_back(child);
    return out;
}

}  // namespace tolvo
