// A walk that may change every node of an expression tree, for the
// substitution of arguments into a copy of a definition body (read-only
// analyses use QueryVisitor). Not for use outside the parser.
#pragma once

#include <vector>

#include "core/syntax/ast.h"

namespace tolvo {

// Visits queries, path items, stages and expressions, each before its
// children. A hook that answers false leaves that node's children
// unvisited (a replaced node is not walked again). The parser bounds the
// depth of every tree it builds, so the recursion stays shallow.
class TreeWalk {
 public:
  virtual ~TreeWalk() = default;

  void walk(Query& query);
  void walk(Branch& branch);
  void walk(PathItem& item);
  void walk(Predicate& predicate);
  void walk(Condition& condition);
  void walk(Stage& stage);
  void walk(std::vector<Stage>& stages);
  void walk(Command& command);
  void walk(Expr& expr);

 protected:
  virtual bool on_item(PathItem&) { return true; }
  virtual bool on_stage(Stage&) { return true; }
  virtual bool on_expr(Expr&) { return true; }

 private:
  void walk_items(std::vector<PathItem>& items);
  void walk_fields(std::vector<RowField>& fields);
};

}  // namespace tolvo
