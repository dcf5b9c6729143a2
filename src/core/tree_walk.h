// A walk over every node of an expression tree, for the parser's passes
// over finished trees (argument substitution, register bookkeeping, the
// check of expanded text). Not for use outside the parser.
#pragma once

#include <vector>

#include "core/ast.h"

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

// A walk that only reads. The tree is visited through the mutable walk;
// read-only hooks never change it, so the const object is left as it was.
class ReadingWalk : protected TreeWalk {
 public:
  void read(const Query& q) { walk(const_cast<Query&>(q)); }
  void read(const Stage& s) { walk(const_cast<Stage&>(s)); }
  void read(const std::vector<Stage>& s) { walk(const_cast<std::vector<Stage>&>(s)); }
  void read(const Expr& e) { walk(const_cast<Expr&>(e)); }

 protected:
  bool on_item(PathItem& item) final { return visit(static_cast<const PathItem&>(item)); }
  bool on_stage(Stage& stage) final { return visit(static_cast<const Stage&>(stage)); }
  bool on_expr(Expr& expr) final { return visit(static_cast<const Expr&>(expr)); }
  virtual bool visit(const PathItem&) { return true; }
  virtual bool visit(const Stage&) { return true; }
  virtual bool visit(const Expr&) { return true; }
};

}  // namespace tolvo
