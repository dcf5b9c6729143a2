// The builders that reflect the parts of a parsed query into a TolvoTree.
// Each adds one node under the parent it is given (the construct's kind word
// as the node's name), gives it its properties and reflects its parts under
// it depth first; a part that has no node of its own goes straight under the
// parent. None of them changes the syntax tree or can fail.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/reflect/tree.h"

namespace tolvo {

// The "query" node and everything below it; `role` is "correlation" for a
// query joined by <=>.
void reflect_query(TolvoTree& tree, const Query& query, NodeId parent,
                   std::optional<std::string_view> role = std::nullopt);
NodeId reflect_stage(TolvoTree& tree, const Stage& stage, NodeId parent);
void reflect_command_args(TolvoTree& tree, const std::vector<CommandArg>& args, NodeId parent);
PropertyList anchor_properties(const PathAnchor& anchor);

void reflect_expr(TolvoTree& tree, const Expr& expr, NodeId parent);
void reflect_path_element(TolvoTree& tree, const PathItem& item, NodeId parent);
void reflect_condition(TolvoTree& tree, const Condition& condition, NodeId parent);
void reflect_predicate(TolvoTree& tree, const Predicate& predicate, NodeId parent);
void reflect_projection(TolvoTree& tree, const Projection& projection, NodeId parent);

// "$.", "$.N", "$.name", "@.", "%.", "%%.".
std::string register_ref_text(const RegisterRef& reg);

}  // namespace tolvo
