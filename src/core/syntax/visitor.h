#pragma once

// A read-only walk over a parsed query. Each visit point descends by default into the node's
// children, depth first and in written order; an analysis overrides the visit points it needs and
// sees every node of that type below the start, unless another override cuts the descent.

#include <string>
#include <vector>

#include "core/syntax/ast.h"

namespace tolvo {

class QueryVisitor {
public:
    virtual ~QueryVisitor() = default;
    virtual void visit_query(const Query& query);
    virtual void visit_stage(const Stage& stage);
    virtual void visit_expr(const Expr& expr);
    virtual void visit_path_element(const PathItem& item);
    virtual void visit_condition(const Condition& condition);
};

// The default descents. A step's axis parts (the scope paths of '<--' and '=>' included), its
// name test and trait tests hold nothing that is visited.
void walk_query(QueryVisitor& visitor, const Query& query);
void walk_stage(QueryVisitor& visitor, const Stage& stage);
void walk_expr(QueryVisitor& visitor, const Expr& expr);
void walk_path_element(QueryVisitor& visitor, const PathItem& item);
void walk_condition(QueryVisitor& visitor, const Condition& condition);

// A command or aggregate stage whose name is an environment or library prefix, ':' and a program.
struct EnvironmentCommandUse {
    // The whole command name as written.
    std::string name;
    std::vector<CommandArg> args;
    // The stage stands after an aggregation pipe.
    bool aggregate = false;
};

// Every such stage anywhere in the query, in walk order; a name whose only ':' is its first or
// last character is not one.
std::vector<EnvironmentCommandUse> collect_environment_commands(const Query& query);

// Whether any command or aggregate stage anywhere in the query is named exactly "sh".
bool uses_sh_command(const Query& query);

}  // namespace tolvo
