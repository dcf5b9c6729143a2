#include "core/syntax/ast.h"

namespace tolvo {

Expr Expr::literal(Value v) { return Expr{LiteralExpr{std::move(v)}}; }
Expr Expr::topic() { return Expr{TopicExpr{}}; }

bool Branch::operator==(const Branch& o) const {
  return projection == o.projection && anchor == o.anchor && steps == o.steps;
}
bool ListExpr::operator==(const ListExpr& o) const { return items == o.items; }
bool TableRow::operator==(const TableRow& o) const {
  return is_record == o.is_record && items == o.items && fields == o.fields;
}
bool RecordArrayExpr::operator==(const RecordArrayExpr& o) const {
  return header == o.header && rows == o.rows;
}
bool PipedExpr::operator==(const PipedExpr& o) const {
  return head == o.head && stages == o.stages;
}
bool InterpExpr::operator==(const InterpExpr& o) const { return pieces == o.pieces; }
bool MatchExpr::operator==(const MatchExpr& o) const {
  return subject == o.subject && arms == o.arms && otherwise == o.otherwise;
}
bool ContextExpr::operator==(const ContextExpr& o) const {
  return kind == o.kind && number == o.number && steps == o.steps &&
         projection == o.projection;
}
bool Axis::operator==(const Axis& o) const {
  return kind == o.kind && reach == o.reach && property == o.property &&
         property_any == o.property_any && label == o.label && scope == o.scope &&
         target == o.target;
}
bool PathGroup::operator==(const PathGroup& o) const {
  return quantifier == o.quantifier && alternatives == o.alternatives &&
         predicates == o.predicates && traits == o.traits && reach == o.reach;
}

std::string_view expr_kind_word(ExprKind kind) {
  static constexpr std::string_view words[] = {
      "pattern", "path",    "literal", "arith",   "neg",     "parens",     "recall",
      "topic",   "field",   "value-meta", "peer-reg", "captures", "list",  "table",
      "list",    "range",   "index",   "ordinal", "param",   "capture",    "outer",
      "edge",    "capsae",  "seed",    "piped",   "now",     "cond",       "coalesce",
      "edges",   "interp",  "match",   "context",
  };
  return words[static_cast<std::size_t>(kind)];
}

std::string_view stage_kind_word(StageKind kind) {
  static constexpr std::string_view words[] = {
      "cmd",    "push",       "subcontext", "expr",   "expr-push", "agg",        "agg-push",
      "agg-record", "agg-recall", "select", "filter", "recall",    "record-with", "record-push",
      "spread", "fields-push", "nav",       "append", "append",    "map",        "repeat",
  };
  return words[static_cast<std::size_t>(kind)];
}

std::string_view compare_op_spelling(CompareOp op) {
  static constexpr std::string_view words[] = {"=", "!=", "<", "<=", ">", ">=", "==", "!==", "*="};
  return words[static_cast<std::size_t>(op)];
}

std::string_view arith_op_spelling(ArithOp op) {
  static constexpr std::string_view words[] = {"+", "-", "*", "div", "idiv", "mod", "x"};
  return words[static_cast<std::size_t>(op)];
}

std::string_view axis_spelling(AxisKind kind) {
  static constexpr std::string_view words[] = {
      "/", "//", "*//", "\\", "\\\\", ">", "<", ">>", "<<", "->", "<-", "--", "-->", "<--", "=>",
  };
  return words[static_cast<std::size_t>(kind)];
}

}  // namespace tolvo
