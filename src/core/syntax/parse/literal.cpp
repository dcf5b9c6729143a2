// Collection literals: lists, records, tables and record arrays, and the
// field-value reader shared with command operands.
#include <cmath>
#include <cstdlib>

#include "core/syntax/parse/internal.h"
#include "core/value/text.h"

namespace tolvo {

namespace {

// A word that reads as a 64-bit float: decimal syntax with optional sign,
// fraction and exponent, or inf, infinity, nan in any letter case.
bool reads_as_float(std::string_view word) {
  std::string_view s = word;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  std::string lower;
  for (char c : s) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  if (lower == "inf" || lower == "infinity" || lower == "nan") return true;
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

// A bare word that the operand reader turns into a number. The float words
// it does not read as numbers (nan, inf) would name commands there; in a
// list of names they are names like any other word.
bool reads_as_number(std::string_view word) {
  return reads_as_float(word) && !word_literal(word, false).is_text();
}

bool is_separator(const Parser& p) {
  return p.next_is(TokenKind::Semi) || p.next_is(TokenKind::Comma);
}

// The matching ')' of the '(' at pos + k exists and the token after it is
// '='.
bool paren_group_then_eq(const Parser& p, std::size_t k) {
  std::size_t depth = 0;
  for (std::size_t i = p.pos + k; i < p.tokens.size(); ++i) {
    TokenKind kind = p.tokens[i].kind;
    if (kind == TokenKind::LParen) ++depth;
    if (kind == TokenKind::RParen && --depth == 0)
      return i + 1 < p.tokens.size() && p.tokens[i + 1].kind == TokenKind::Eq;
  }
  return false;
}

Result<Expr> pairwise_values(CommandArg value) {
  if (ArgLiteral* lit = value.as<ArgLiteral>()) {
    if (const ValueList* list = lit->value.if_list()) {
      ListExpr items;
      for (const Value& v : *list) items.items.push_back(Expr::literal(v));
      return Expr{std::move(items)};
    }
    return Expr::literal(std::move(lit->value));
  }
  if (ArgExpr* ex = value.as<ArgExpr>()) return std::move(ex->expr);
  return fail("the pairwise field takes a list of values on the right of '=': %(@(a; b) = @(1; 2))");
}

constexpr std::string_view kTableMessage =
    "a table holds record rows %(\u2026) after an optional header list of names: #(@(name; age); "
    "%(\"Dorvel\"; 22)), or #(%(1; 2); %(3; 4)) for an array";

}  // namespace

Result<std::pair<std::vector<Expr>, bool>> parse_list_items(Parser& p, bool bare_words_as_text) {
  DepthScope scope(p);
  TOLVO_CHECK(enter_level(p));
  std::vector<Expr> items;
  bool all_bare = true;
  for (;;) {
    if (p.next_is(TokenKind::RParen)) {
      p.advance();
      return std::make_pair(std::move(items), !items.empty() && all_bare);
    }
    const Token* t = p.peek();
    const Token* next = p.peek_at(1);
    if (bare_words_as_text && t && t->kind == TokenKind::Name && !t->quoted && next &&
        (next->kind == TokenKind::Semi || next->kind == TokenKind::Comma ||
         next->kind == TokenKind::RParen) &&
        !reads_as_number(t->text)) {
      items.push_back(Expr::literal(Value::make_text(t->text)));
      p.advance();
    } else {
      all_bare = false;
      TOLVO_TRY(Expr item, parse_operand(p));
      items.push_back(std::move(item));
    }
    if (p.next_is(TokenKind::RParen)) continue;
    if (is_separator(p)) {
      p.advance();
      continue;
    }
    return fail("a list literal separates its items with ';': @(a; b)");
  }
}

Result<Command> parse_record(Parser& p) {
  DepthScope scope(p);
  TOLVO_CHECK(enter_level(p));
  TOLVO_CHECK(expect_kind(p, TokenKind::LParen, "'(' after '%'"));
  Command record;
  record.name = "rec";
  if (!p.next_is(TokenKind::RParen)) {
    for (;;) {
      TOLVO_CHECK(parse_record_field(p, record.args, true));
      if (!is_separator(p)) break;
      p.advance();
    }
  }
  TOLVO_CHECK(expect_kind(p, TokenKind::RParen, "')' to close the record"));
  return record;
}

Status parse_record_field(Parser& p, std::vector<CommandArg>& args, bool record_mode) {
  const Token* t = p.peek();
  if (t && t->kind == TokenKind::Name && p.next_is(TokenKind::Eq, 1)) {
    std::string name = t->text;
    p.advance();
    p.advance();
    args.push_back(CommandArg{ArgLiteral{Value::make_text(std::move(name))}});
    TOLVO_TRY(CommandArg value, parse_field_value(p));
    args.push_back(std::move(value));
    return {};
  }
  if (!record_mode) {
    TOLVO_TRY(CommandArg value, parse_field_value(p));
    args.push_back(std::move(value));
    return {};
  }
  if (p.next_is(TokenKind::At) && p.next_is(TokenKind::LParen, 1) && p.peek_at(2) &&
      paren_group_then_eq(p, 1)) {
    p.advance();
    p.advance();
    TOLVO_TRY(auto names, parse_list_items(p, true));
    p.advance();  // '='
    TOLVO_TRY(CommandArg value, parse_field_value(p));
    TOLVO_TRY(Expr values, pairwise_values(std::move(value)));
    args.push_back(CommandArg{ArgPairwise{Expr{ListExpr{std::move(names.first)}}, std::move(values)}});
    return {};
  }
  {
    std::size_t start = p.pos;
    TOLVO_TRY(auto key, speculate(p, Attempt::PairwiseKey, [&]() -> Result<Expr> {
      TOLVO_TRY(Expr k, parse_operand(p));
      if (!p.next_is(TokenKind::Eq)) return fail("no '=' after a pairwise key");
      return k;
    }));
    if (key) {
      p.advance();
      TOLVO_TRY(CommandArg value, parse_field_value(p));
      TOLVO_TRY(Expr values, pairwise_values(std::move(value)));
      args.push_back(CommandArg{ArgPairwise{std::move(*key), std::move(values)}});
      return {};
    }
    p.pos = start;
  }
  TOLVO_TRY(CommandArg value, parse_field_value(p));
  if (const ArgLiteral* lit = value.as<ArgLiteral>()) {
    if (const std::string* text = lit->value.if_text())
      return fail(
          "a record field needs a name: a leading string no longer names the field after it "
          "(retired); write the key, e.g. %(name = \"" + *text + "\"; age = 22)");
  }
  args.push_back(std::move(value));
  return {};
}

Result<CommandArg> parse_field_value(Parser& p) {
  const Token* t = p.peek();
  if (t && t->kind == TokenKind::Name && !t->quoted) {
    std::size_t at = t->text.find("..");
    if (at != std::string::npos) {
      std::string_view start = std::string_view(t->text).substr(0, at);
      std::string_view end = std::string_view(t->text).substr(at + 2);
      auto s = start.empty() ? std::optional<std::int64_t>(0) : read_signed_int(start);
      auto e = end.empty() ? std::optional<std::int64_t>(0) : read_signed_int(end);
      if (s && e) {
        p.advance();
        return CommandArg{ArgRange{!start.empty(), *s, !end.empty(), *e}};
      }
    }
  }
  TOLVO_TRY(Expr expr, parse_cond_expr(p));
  if (LiteralExpr* lit = expr.as<LiteralExpr>()) return CommandArg{ArgLiteral{std::move(lit->value)}};
  if (ListExpr* list = expr.as<ListExpr>()) {
    bool constant = true;
    for (const Expr& item : list->items) constant = constant && item.is<LiteralExpr>();
    if (constant) {
      ValueList values;
      for (Expr& item : list->items) values.push_back(std::move(item.as<LiteralExpr>()->value));
      return CommandArg{ArgLiteral{Value::make_list(std::move(values))}};
    }
  }
  return CommandArg{ArgExpr{std::move(expr)}};
}

Result<Expr> parse_table(Parser& p) {
  DepthScope scope(p);
  TOLVO_CHECK(enter_level(p));
  TOLVO_CHECK(expect_kind(p, TokenKind::LParen, "'(' after '#'"));
  TableExpr table;
  bool first = true;
  for (;;) {
    if (p.at_end() || (p.pos + 1 == p.tokens.size() && !p.next_is(TokenKind::RParen)))
      return fail(std::string(kTableMessage));
    if (p.next_is(TokenKind::RParen)) {
      p.advance();
      return Expr{std::move(table)};
    }
    if (p.next_is(TokenKind::Percent) && p.next_is(TokenKind::LParen, 1)) {
      p.advance();
      p.advance();
      TOLVO_TRY(std::vector<RowField> fields, parse_table_row(p));
      TableRow row;
      row.is_record = true;
      row.fields = std::move(fields);
      table.rows.push_back(std::move(row));
    } else if (p.next_is(TokenKind::At) && p.next_is(TokenKind::LParen, 1)) {
      if (!first)
        return fail(
            "a table's rows are records: write %(3; 4), not @(3; 4); only the header, standing "
            "first, is a list (#(@(name; age); %(\"Dorvel\"; 22)))");
      p.advance();
      p.advance();
      TOLVO_TRY(auto items, parse_list_items(p, true));
      std::vector<std::string> header;
      for (const Expr& item : items.first) {
        const LiteralExpr* lit = item.as<LiteralExpr>();
        if (lit && lit->value.is_text()) {
          header.push_back(lit->value.as_text());
        } else if (lit && (lit->value.is_int() || lit->value.is_float())) {
          header.push_back(value_display(lit->value));
        } else {
          return fail(
              "a table's header is a list of names, bare or quoted (#(@(name; age); \u2026)); a "
              "value computed there names nothing");
        }
      }
      table.header = std::move(header);
    } else {
      return fail(std::string(kTableMessage));
    }
    if (!p.next_is(TokenKind::RParen)) {
      if (!is_separator(p))
        return fail("a table separates its rows with ';': #(%(1; 2); %(3; 4))");
      p.advance();
    }
    first = false;
  }
}

Result<std::vector<RowField>> parse_table_row(Parser& p) {
  DepthScope scope(p);
  TOLVO_CHECK(enter_level(p));
  std::vector<RowField> fields;
  for (;;) {
    if (p.next_is(TokenKind::RParen)) {
      p.advance();
      return fields;
    }
    RowField field;
    const Token* t = p.peek();
    if (t && t->kind == TokenKind::Name && p.next_is(TokenKind::Eq, 1)) {
      field.name = t->text;
      p.advance();
      p.advance();
    }
    TOLVO_TRY(field.value, parse_operand(p));
    fields.push_back(std::move(field));
    if (p.next_is(TokenKind::RParen)) continue;
    if (!is_separator(p)) return fail("a table row separates its items with ';': %(\"Dorvel\"; 22)");
    p.advance();
  }
}

Result<Expr> parse_record_array(Parser& p) {
  TOLVO_TRY(Expr table_expr, parse_table(p));
  TableExpr& table = *table_expr.as<TableExpr>();
  if (!table.header)
    return fail(
        "the record array opens with its header list: @%(@(name; age); %(\"Lisket\"; 41))");
  RecordArrayExpr array;
  array.header = std::move(*table.header);
  for (TableRow& row : table.rows) array.rows.push_back(std::move(row.fields));
  return Expr{std::move(array)};
}

}  // namespace tolvo
