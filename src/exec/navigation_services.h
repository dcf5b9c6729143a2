#pragma once

// The navigation half of the services the operand evaluator asks of its surroundings: path walks
// and node field values. The per-query driver completes it with nested queries and commands.

#include "exec/operand.h"

namespace tolvo {

class NavigationServices : public OperandServices {
public:
    std::vector<NodeId> eval_path_nodes(const Adapter& adapter, std::span<const PathItem> steps, NodeId start,
                                        QueryState* query_state, const OperandScope* scope, BoundNodes bound_nodes,
                                        std::span<const MarkEntry> marks,
                                        std::span<const RegisterEntry> registers) const override;
    Value node_field_value(const Adapter& adapter, NodeId node, const Projection& projection) const override;
};

}  // namespace tolvo
