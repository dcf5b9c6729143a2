#include "exec/operand/collection_arith.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "core/value/kinds.h"
#include "exec/operand/arithmetic.h"
#include "exec/operand/compare.h"
#include "exec/operand/operand.h"

namespace tolvo {

namespace {

using ArithOutcome = std::expected<Value, std::string>;

enum class Shape { Scalar, List, Record, Table };

Shape shape_of(const Value& v) {
  if (v.is_list()) return Shape::List;
  if (v.is_record()) return Shape::Record;
  if (v.is_table()) return Shape::Table;
  return Shape::Scalar;
}

bool is_collection(const Value& v) { return shape_of(v) != Shape::Scalar; }

bool is_arithmetic_kind(const Value& v) {
  return v.is_int() || v.is_float() || v.is_instant() || v.is_duration() || v.is_quantity();
}

std::string op_text(ArithOp op) { return std::string(arith_op_spelling(op)); }

std::string count_text(std::size_t n) { return std::to_string(n); }

std::string shape_text(const TableBody& table) {
  return count_text(table.rows.size()) + "\u00d7" + count_text(table.column_count());
}

// The walk over nested values: every level counts against the operand evaluator's depth bound.
class Arith {
 public:
  Arith(ArithOp op, const UnitReader& reader) : op_(op), reader_(reader) {}

  ArithOutcome eval(const Value& left, const Value& right) {
    if (++depth_ > kMaxOperandDepth) {
      --depth_;
      return std::unexpected(op_text(op_) + ": the values nest more than " + count_text(kMaxOperandDepth) +
                             " levels deep");
    }
    ArithOutcome r = dispatch(left, right);
    --depth_;
    return r;
  }

 private:
  ArithOutcome dispatch(const Value& left, const Value& right) {
    const Shape l = shape_of(left);
    const Shape r = shape_of(right);
    if (l == Shape::Scalar && r == Shape::Scalar) return arith_values(op_, left, right, reader_);
    if (l == Shape::Scalar || r == Shape::Scalar) {
      const bool scalar_left = l == Shape::Scalar;
      const Value& collection = scalar_left ? right : left;
      const Value& scalar = scalar_left ? left : right;
      switch (scalar_left ? r : l) {
        case Shape::List: return broadcast_list(*collection.if_list(), scalar, scalar_left);
        case Shape::Record: return broadcast_record(*collection.if_record(), scalar, scalar_left);
        default: return broadcast_table(*collection.if_table(), scalar, scalar_left);
      }
    }
    if (l == Shape::List && r == Shape::List) return list_with_list(left, right);
    if (l == Shape::List && r == Shape::Record) return by_field(*left.if_list(), *right.if_record(), true);
    if (l == Shape::Record && r == Shape::List) return by_field(*right.if_list(), *left.if_record(), false);
    if (l == Shape::Record && r == Shape::Record) return record_with_record(*left.if_record(), *right.if_record());
    if (l == Shape::List && r == Shape::Table) return by_column(*left.if_list(), *right.if_table(), true);
    if (l == Shape::Table && r == Shape::List) return by_column(*right.if_list(), *left.if_table(), false);
    if (l == Shape::Table && r == Shape::Table) return table_with_table(*left.if_table(), *right.if_table());
    return std::unexpected(op_text(op_) +
                           ": a record against a table has no rule; a list goes coordinate by column, a "
                           "record of one shape against a record");
  }

  // `fixed_left` says whether `fixed` stands on the left of every inner operation.
  ArithOutcome sided(const Value& member, const Value& fixed, bool fixed_left) {
    return fixed_left ? eval(fixed, member) : eval(member, fixed);
  }

  Value sided_scalar(const Value& member, const Value& fixed, bool fixed_left) {
    return fixed_left ? arith_values(op_, fixed, member, reader_) : arith_values(op_, member, fixed, reader_);
  }

  ArithOutcome broadcast_member(const Value& m, const Value& s, bool scalar_left) {
    if (is_collection(m)) return sided(m, s, scalar_left);
    if (is_arithmetic_kind(m)) return sided_scalar(m, s, scalar_left);
    return m;
  }

  ArithOutcome broadcast_list(const ValueList& list, const Value& s, bool scalar_left) {
    ValueList out;
    out.reserve(list.size());
    for (const Value& m : list) {
      ArithOutcome r = broadcast_member(m, s, scalar_left);
      if (!r) return r;
      out.push_back(std::move(*r));
    }
    return make_list_value(std::move(out));
  }

  ArithOutcome broadcast_record(const Record& record, const Value& s, bool scalar_left) {
    Record out;
    out.reserve(record.size());
    for (const RecordEntry& e : record) {
      ArithOutcome r = broadcast_member(e.value, s, scalar_left);
      if (!r) return r;
      out.push_back(RecordEntry{e.name, std::move(*r)});
    }
    return Value::make_record(std::move(out));
  }

  ArithOutcome broadcast_table(const TableBody& table, const Value& s, bool scalar_left) {
    std::vector<ValueList> rows;
    rows.reserve(table.rows.size());
    for (const ValueList& row : table.rows) {
      ValueList cells;
      cells.reserve(row.size());
      for (const Value& cell : row)
        cells.push_back(is_arithmetic_kind(cell) ? sided_scalar(cell, s, scalar_left) : cell);
      rows.push_back(std::move(cells));
    }
    return make_table_value(type_table_columns(table.header, std::move(rows)));
  }

  static bool all_lists(const ValueList& list) {
    for (const Value& m : list)
      if (!m.is_list()) return false;
    return true;
  }

  static bool no_lists(const ValueList& list) {
    for (const Value& m : list)
      if (m.is_list()) return false;
    return true;
  }

  ArithOutcome list_with_list(const Value& left_value, const Value& right_value) {
    const ValueList& left = *left_value.if_list();
    const ValueList& right = *right_value.if_list();
    ValueList out;
    if (!left.empty() && all_lists(left) && no_lists(right)) {
      out.reserve(left.size());
      for (const Value& m : left) {
        ArithOutcome r = eval(m, right_value);
        if (!r) return r;
        out.push_back(std::move(*r));
      }
      return make_list_value(std::move(out));
    }
    if (no_lists(left) && !right.empty() && all_lists(right)) {
      out.reserve(right.size());
      for (const Value& m : right) {
        ArithOutcome r = eval(left_value, m);
        if (!r) return r;
        out.push_back(std::move(*r));
      }
      return make_list_value(std::move(out));
    }
    if (left.size() != right.size())
      return std::unexpected(op_text(op_) + ": lists of " + count_text(left.size()) + " and " +
                             count_text(right.size()) + " elements differ in shape");
    out.reserve(left.size());
    for (std::size_t i = 0; i < left.size(); ++i) {
      ArithOutcome r = eval(left[i], right[i]);
      if (!r) return r;
      out.push_back(std::move(*r));
    }
    return make_list_value(std::move(out));
  }

  ArithOutcome by_field(const ValueList& coords, const Record& record, bool list_left) {
    if (coords.size() != record.size())
      return std::unexpected(op_text(op_) + ": a list of " + count_text(coords.size()) + " against a record of " +
                             count_text(record.size()) + " fields: a list goes coordinate by field");
    Record out;
    out.reserve(record.size());
    for (std::size_t i = 0; i < record.size(); ++i) {
      const RecordEntry& field = record[i];
      const Value& coord = coords[i];
      if (coord.is_null() || field.value.is_null()) {
        out.push_back(field);
        continue;
      }
      if (!is_collection(field.value) && !is_arithmetic_kind(field.value))
        return std::unexpected(op_text(op_) + ": field '" + field.name + "' is " + describe_value(field.value) +
                               " and takes no " + op_text(op_));
      ArithOutcome r = sided(field.value, coord, list_left);
      if (!r) return r;
      out.push_back(RecordEntry{field.name, std::move(*r)});
    }
    return Value::make_record(std::move(out));
  }

  ArithOutcome record_with_record(const Record& left, const Record& right) {
    if (left.size() != right.size() || !record_names_match(left, right))
      return std::unexpected(op_text(op_) + ": the records differ in shape, fields " + record_field_names(left) +
                             " and " + record_field_names(right));
    Record out;
    out.reserve(left.size());
    for (const RecordEntry& e : left) {
      const RecordEntry* match = nullptr;
      for (const RecordEntry& other : right) {
        if (other.name == e.name) {
          match = &other;
          break;
        }
      }
      ArithOutcome r = eval(e.value, match->value);
      if (!r) return r;
      out.push_back(RecordEntry{e.name, std::move(*r)});
    }
    return Value::make_record(std::move(out));
  }

  static std::string column_name(const TableBody& table, std::size_t i) {
    if (table.header && i < table.header->size()) return (*table.header)[i];
    return count_text(i + 1);
  }

  ArithOutcome by_column(const ValueList& coords, const TableBody& table, bool list_left) {
    const std::size_t columns = table.column_count();
    if (coords.size() != columns)
      return std::unexpected(op_text(op_) + ": a list of " + count_text(coords.size()) + " against a table of " +
                             count_text(columns) + " columns: a list goes coordinate by column");
    const std::vector<ScalarKind> kinds = column_kinds(table, 0, columns);
    for (std::size_t i = 0; i < columns; ++i) {
      const ScalarKind k = kinds[i];
      if ((k == ScalarKind::Boolean || k == ScalarKind::Period || k == ScalarKind::Text) && !coords[i].is_null())
        return std::unexpected(op_text(op_) + ": column '" + column_name(table, i) + "' is " +
                               std::string(scalar_kind_name(k)) + " and takes no " + op_text(op_) +
                               "; a null coordinate leaves it as it is");
    }
    std::vector<ValueList> rows;
    rows.reserve(table.rows.size());
    for (const ValueList& row : table.rows) {
      ValueList cells = row;
      const std::size_t n = std::min(row.size(), coords.size());
      for (std::size_t i = 0; i < n; ++i) {
        if (coords[i].is_null() || row[i].is_null()) continue;
        ArithOutcome r = sided(row[i], coords[i], list_left);
        if (!r) return r;
        cells[i] = std::move(*r);
      }
      rows.push_back(std::move(cells));
    }
    return make_table_value(type_table_columns(table.header, std::move(rows)));
  }

  static bool headers_differ(const TableBody& a, const TableBody& b) {
    if (a.header.has_value() != b.header.has_value()) return true;
    return a.header && *a.header != *b.header;
  }

  ArithOutcome table_with_table(const TableBody& left, const TableBody& right) {
    bool agree = false;
    if (left.header && right.header)
      agree = *left.header == *right.header && left.rows.size() == right.rows.size();
    else if (!left.header && !right.header)
      agree = left.rows.size() == right.rows.size() &&
              (left.rows.empty() || left.rows.front().size() == right.rows.front().size());
    if (!agree)
      return std::unexpected(op_text(op_) + ": the tables differ in shape, " + shape_text(left) + " and " +
                             shape_text(right) + (headers_differ(left, right) ? " (and in their headers)" : ""));
    std::vector<ValueList> rows;
    rows.reserve(left.rows.size());
    for (std::size_t i = 0; i < left.rows.size(); ++i) {
      const ValueList& a = left.rows[i];
      const ValueList& b = right.rows[i];
      const std::size_t n = std::min(a.size(), b.size());
      ValueList cells;
      cells.reserve(n);
      for (std::size_t k = 0; k < n; ++k) {
        ArithOutcome r = eval(a[k], b[k]);
        if (!r) return r;
        cells.push_back(std::move(*r));
      }
      rows.push_back(std::move(cells));
    }
    return make_table_value(type_table_columns(left.header, std::move(rows)));
  }

  ArithOp op_;
  const UnitReader& reader_;
  std::size_t depth_ = 0;
};

// ---- the matrix product ----

const ValueList* as_vector(const Value& v) {
  const ValueList* list = v.if_list();
  if (!list || list->empty()) return nullptr;
  for (const Value& m : *list)
    if (!m.is_int() && !m.is_float()) return nullptr;
  return list;
}

// Sums a[k] * b(k) for k below n, starting from the integer 0, in operand order.
template <typename Right>
Value dot(const ValueList& a, std::size_t n, Right b, const UnitReader& reader) {
  Value acc = Value::make_int(0);
  for (std::size_t k = 0; k < n; ++k) {
    Value p = arith_values(ArithOp::Mul, a[k], b(k), reader);
    acc = arith_values(ArithOp::Add, acc, p, reader);
  }
  return acc;
}

ArithOutcome matrix_product(const Value& left, const Value& right, const UnitReader& reader) {
  const TableBody* lm = table_as_matrix(left);
  const ValueList* lv = lm ? nullptr : as_vector(left);
  const TableBody* rm = table_as_matrix(right);
  const ValueList* rv = rm ? nullptr : as_vector(right);
  auto dims = [](const TableBody& m) { return count_text(m.rows.size()) + "\u00d7" + count_text(m.rows.front().size()); };
  if (lm && rv) {
    const std::size_t c1 = lm->rows.front().size();
    if (c1 != rv->size())
      return std::unexpected("x: a matrix of " + dims(*lm) + " against a vector of " + count_text(rv->size()) +
                             ": the inner dimensions differ (" + count_text(c1) + " and " + count_text(rv->size()) +
                             ")");
    ValueList out;
    out.reserve(lm->rows.size());
    for (const ValueList& row : lm->rows)
      out.push_back(dot(row, c1, [&](std::size_t k) -> const Value& { return (*rv)[k]; }, reader));
    return make_list_value(std::move(out));
  }
  if (lm && rm) {
    const std::size_t c1 = lm->rows.front().size();
    const std::size_t r2 = rm->rows.size();
    const std::size_t c2 = rm->rows.front().size();
    if (c1 != r2)
      return std::unexpected("x: matrices of " + dims(*lm) + " and " + dims(*rm) + ": the inner dimensions differ (" +
                             count_text(c1) + " and " + count_text(r2) + ")");
    std::vector<ValueList> rows;
    rows.reserve(lm->rows.size());
    for (const ValueList& row : lm->rows) {
      ValueList cells;
      cells.reserve(c2);
      for (std::size_t j = 0; j < c2; ++j)
        cells.push_back(dot(row, c1, [&](std::size_t k) -> const Value& { return rm->rows[k][j]; }, reader));
      rows.push_back(std::move(cells));
    }
    return make_table_value(type_table_columns(std::nullopt, std::move(rows)));
  }
  if (lv && rm) {
    const std::size_t n = lv->size();
    const std::size_t r2 = rm->rows.size();
    const std::size_t c2 = rm->rows.front().size();
    if (n != r2)
      return std::unexpected("x: a vector of " + count_text(n) + " against a matrix of " + dims(*rm) +
                             ": the inner dimensions differ (" + count_text(n) + " and " + count_text(r2) + ")");
    ValueList out;
    out.reserve(c2);
    for (std::size_t j = 0; j < c2; ++j)
      out.push_back(dot(*lv, n, [&](std::size_t k) -> const Value& { return rm->rows[k][j]; }, reader));
    return make_list_value(std::move(out));
  }
  if (lv && rv) {
    if (lv->size() != rv->size())
      return std::unexpected("x: vectors of " + count_text(lv->size()) + " and " + count_text(rv->size()) +
                             ": the lengths differ");
    return dot(*lv, lv->size(), [&](std::size_t k) -> const Value& { return (*rv)[k]; }, reader);
  }
  return std::unexpected(
      "x is the matrix product: it takes a matrix (an array of one numeric type) or a vector (a list of numbers) "
      "on each side, not " +
      describe_value(left) + " and " + describe_value(right));
}

}  // namespace

std::expected<Value, std::string> eval_arith(ArithOp op, const Value& left, const Value& right,
                                             const UnitReader& unit_reader) {
  if (op == ArithOp::MatMul) return matrix_product(left, right, unit_reader);
  return Arith(op, unit_reader).eval(left, right);
}

}  // namespace tolvo
