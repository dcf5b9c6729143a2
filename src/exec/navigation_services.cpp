#include "exec/navigation_services.h"

#include "exec/path_driver.h"

namespace tolvo {

std::vector<NodeId> NavigationServices::eval_path_nodes(const Adapter& adapter, std::span<const PathItem> steps,
                                                        NodeId start, QueryState* query_state,
                                                        const OperandScope* scope, BoundNodes bound_nodes,
                                                        std::span<const MarkEntry> marks,
                                                        std::span<const RegisterEntry> registers) const {
    return eval_path_node_ids(steps, adapter, start, query_state, bound_nodes, scope, marks, registers);
}

Value NavigationServices::node_field_value(const Adapter& adapter, NodeId node, const Projection& projection) const {
    return tolvo::node_field_value(adapter, node, projection);
}

}  // namespace tolvo
