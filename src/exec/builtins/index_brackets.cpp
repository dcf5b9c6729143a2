#include "exec/builtins/index_brackets.h"

#include <optional>

#include "exec/builtins/args.h"
#include "exec/operand/compare.h"
#include "exec/operand/value_index.h"

namespace tolvo {

namespace {

// A literal integer, a literal text (when names are taken) or a range word as an index key.
std::optional<IndexPart> key_of(const CommandArg& arg, bool names) {
  if (const ArgRange* range = arg.as<ArgRange>()) {
    IndexRange key;
    if (range->has_start) key.start = range->start;
    if (range->has_end) key.end = range->end;
    return key;
  }
  if (const ArgLiteral* lit = arg.as<ArgLiteral>()) {
    if (lit->value.is_int()) return IndexPosition{lit->value.as_int()};
    if (names && lit->value.is_text()) return IndexColumn{lit->value.as_text()};
  }
  return std::nullopt;
}

}  // namespace

bool is_index_builtin(std::string_view name) { return name == "[]" || name == "cell"; }

std::expected<Value, std::string> eval_index_builtin(const Command& call, const Value& value) {
  if (call.name == "cell") {
    std::optional<IndexPart> row = call.args.size() == 2 ? key_of(call.args[0], true) : std::nullopt;
    std::optional<IndexPart> column = call.args.size() == 2 ? key_of(call.args[1], true) : std::nullopt;
    if (!row || !column) return std::unexpected("cell(i; j) takes a row position and a column position or name");
    if (!value.is_table()) return std::unexpected("cell(i; j) reads a table, not " + describe_value(value));
    return eval_index(value, *row, column);
  }
  if (!value.is_list() && !value.is_table())
    return std::unexpected(
        "positional selection is whole-context; write '@| [n]' / '@| [a..b]' (a plain '| [cond]' filters per capsa; "
        "on a table or a list value, '| [n]' is the row or the item)");
  std::optional<IndexPart> key = call.args.empty() ? std::nullopt : key_of(call.args[0], false);
  if (!key) return std::unexpected("'[n]' takes a position or a range");
  return eval_index(value, *key, std::nullopt);
}

}  // namespace tolvo
