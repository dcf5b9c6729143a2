// What a piece of query sets and recalls, and which names it mentions, read
// off a scratch reflected tree: the piece is reflected under a fresh root,
// the nodes are scanned once in id order and the tree is dropped.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/reflect/tree.h"

namespace tolvo {

// Register name to the number of nodes that set it ("push", "expr-push")
// and that recall it ("recall" by name or number); keys ordered by bytes.
struct RegisterUsage {
    std::map<std::string, std::uint64_t> pushed;
    std::map<std::string, std::uint64_t> recalled;
};

using MentionedNames = std::set<std::string>;

RegisterUsage register_usage_of_query(const Query& query);
RegisterUsage register_usage_of_expr(const Expr& expr);
RegisterUsage register_usage_of_stages(const std::vector<Stage>& stages);
// The scan the three above share.
RegisterUsage register_usage(const std::vector<QueryNode>& nodes);

// Step matchers, push names, recalled register names and text literals.
MentionedNames mentioned_names(const Expr& expr);

}  // namespace tolvo
