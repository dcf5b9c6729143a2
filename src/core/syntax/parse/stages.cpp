// Stage forms that file and read registers and records after '|' and '@|',
// the table sigil, and the command head.
#include "core/syntax/parse/pipeline_internal.h"

namespace tolvo {

namespace {

bool is_column_count_sigil(const Parser& p) {
  if (!p.next_is(TokenKind::Hash) || !p.next_is(TokenKind::Dollar, 1)) return false;
  const Token* n = p.peek_at(2);
  return n && n->kind == TokenKind::Name && !n->quoted && read_signed_int(n->text).has_value();
}

Status expect_register_dot(Parser& p, std::string_view sigil) {
  const Token* t = p.peek();
  if (t && t->kind == TokenKind::Name && t->text == ".") {
    p.advance();
    return {};
  }
  return fail("expected '.' after '" + std::string(sigil) + "'");
}

bool is_register_dot(const Parser& p) {
  const Token* t = p.peek();
  return t && t->kind == TokenKind::Name && t->text == ".";
}

bool is_reserved_mark_name(std::string_view text) {
  if (text.size() < 2 || text[0] != '_') return false;
  for (std::size_t i = 1; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

bool starts_with_letter(std::string_view name) {
  char32_t c = first_char(name);
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return c >= 0xAA && is_alphabetic(c);
}

// The name after '.' of a push; the cursor on the '.'-name.
Result<std::optional<std::string>> read_push_name(Parser& p, bool aggregate) {
  const std::string text = p.peek()->text;
  p.advance();
  if (text == ".") {
    const Token* n = p.peek();
    if (n && n->kind == TokenKind::Name && n->quoted && n->glued) {
      std::string name = n->text;
      p.advance();
      return std::optional<std::string>(std::move(name));
    }
    return std::optional<std::string>();
  }
  std::string name = text.substr(1);
  if (!starts_with_letter(name)) {
    if (aggregate)
      return fail(
          "a push name starts with a letter ('@| .name(body)'); quote any other ('@| .\"" + name +
          "\"(body)')");
    return fail("a push name starts with a letter ('| .name'); quote any other ('| .\"" + name +
                "\"'), and recall a position with $.N or ((.N))");
  }
  return std::optional<std::string>(std::move(name));
}

// The body of '.name(…)' read as a value: an expression with its pipe tail.
Result<Expr> read_value_body(Parser& p) {
  TOLVO_TRY(Expr head, parse_cond_expr(p));
  TOLVO_TRY(std::vector<Stage> tail, parse_expression_pipes(p));
  if (tail.empty()) return head;
  return Expr{PipedExpr{std::move(head), std::move(tail)}};
}

Result<Command> checked_record(Parser& p) {
  TOLVO_TRY(Command record, parse_record(p));
  TOLVO_CHECK(check_scheme_or_record(record));
  return record;
}

}  // namespace

Result<Stage> parse_push_stage(Parser& p) {
  TOLVO_TRY(std::optional<std::string> name, read_push_name(p, false));
  if (p.next_is(TokenKind::LParen)) {
    p.advance();
    const std::size_t body_start = p.pos;
    std::optional<Query> sub;
    {
      CounterScope paren(p.paren_query_depth, p.paren_query_depth + 1);
      auto query = speculate(p, Attempt::PushUnion, [&]() -> Result<Query> {
        TOLVO_TRY(Query q, parse_union(p));
        if (!p.next_is(TokenKind::RParen)) return fail("expected ')' to close a subcontext");
        return q;
      });
      if (query) sub = std::move(*query);
    }
    if (sub) {
      p.advance();
      return Stage{SubcontextStage{std::move(*sub), std::move(name)}};
    }
    p.pos = body_start;
    TOLVO_TRY(Expr body, read_value_body(p));
    TOLVO_CHECK(expect_kind(p, TokenKind::RParen, "')' to close a subcontext"));
    return Stage{ExprPushStage{std::move(name), std::move(body)}};
  }
  if (p.next_is(TokenKind::Percent)) {
    p.advance();
    bool enriched = false;
    if (p.next_is(TokenKind::Percent)) {
      p.advance();
      enriched = true;
    }
    if (p.next_is(TokenKind::LParen)) {
      TOLVO_TRY(Command record, checked_record(p));
      return Stage{RecordPushStage{enriched, std::move(name), std::move(record)}};
    }
    if (!enriched && !name) return Stage{FieldsPushStage{}};
    return fail(
        "a record push takes its fields: `.%(\u2026)` or `.name%(\u2026)`; the bare `.%` (no name, no "
        "parens) spreads the topic record");
  }
  if (name && is_reserved_mark_name(*name))
    return fail("a mark named '_N' is reserved \u2014 ((_N)) is the join's N-th node ($$N)");
  return Stage{PushStage{std::move(name)}};
}

Result<Stage> parse_percent_stage(Parser& p) {
  p.advance();
  if (p.next_is(TokenKind::LParen)) {
    TOLVO_TRY(Command record, checked_record(p));
    return Stage{CmdStage{std::move(record)}};
  }
  if (is_register_dot(p)) {
    TOLVO_CHECK(expect_register_dot(p, "%"));
    return Stage{RecallStage{RegisterRef::of(RegisterForm::Fields)}};
  }
  if (p.next_is(TokenKind::Percent)) {
    p.advance();
    if (p.next_is(TokenKind::LParen)) {
      TOLVO_TRY(Command record, parse_record(p));
      if (record.args.empty()) return fail("an empty %%() adds nothing \u2014 the register view is %.");
      TOLVO_CHECK(check_scheme_or_record(record));
      return Stage{RecordWithStage{std::move(record)}};
    }
    TOLVO_CHECK(expect_register_dot(p, "%%"));
    return Stage{RecallStage{RegisterRef::of(RegisterForm::AllFields)}};
  }
  return Stage{CmdStage{Command{"%", {}}}};
}

Result<Stage> parse_at_stage(Parser& p) {
  p.advance();
  if (is_register_dot(p)) {
    TOLVO_CHECK(expect_register_dot(p, "@"));
    return Stage{RecallStage{RegisterRef::of(RegisterForm::Values)}};
  }
  return Stage{CmdStage{Command{"@", {}}}};
}

Result<std::optional<Stage>> parse_aggregate_push(Parser& p) {
  using Found = std::optional<Stage>;
  const Token* t = p.peek();
  if (!t) return Found();
  if (t->kind == TokenKind::Percent) {
    p.advance();
    bool doubled = false;
    if (p.next_is(TokenKind::Percent)) {
      p.advance();
      doubled = true;
    }
    if (p.next_is(TokenKind::LParen)) {
      TOLVO_TRY(Command record, checked_record(p));
      return Found(Stage{AggRecordStage{doubled, std::move(record)}});
    }
    if (is_register_dot(p)) {
      p.advance();
      return Found(Stage{AggRecallStage{RegisterRef::of(doubled ? RegisterForm::AllFields
                                                                 : RegisterForm::Fields)}});
    }
    if (doubled) return fail("expected '.' after '%%'");
    return Found(Stage{AggStage{Command{"%", {}}}});
  }
  if (t->kind == TokenKind::Name && !t->quoted && !t->text.empty() && t->text[0] == '.') {
    TOLVO_TRY(std::optional<std::string> name, read_push_name(p, true));
    if (!p.next_is(TokenKind::LParen))
      return fail(
          "the aggregate push takes a body: '@| .name(body)' files the body's value on every capsa "
          "(a plain '| .name' files each topic)");
    p.advance();
    TOLVO_TRY(Expr body, read_value_body(p));
    TOLVO_CHECK(expect_kind(p, TokenKind::RParen, "')' to close the aggregate push's body"));
    return Found(Stage{AggPushStage{std::move(name), std::move(body)}});
  }
  if (t->kind == TokenKind::Dollar) {
    const std::size_t start = p.pos;
    TOLVO_TRY(Expr e, parse_operand(p));
    if (const RecallExpr* r = e.as<RecallExpr>()) return Found(Stage{AggRecallStage{r->reg}});
    p.pos = start;
    return fail(
        "after '@|' a register accessor reads once ('@| $.name', '@| %.'); an expression over it "
        "belongs to '|' or to a body");
  }
  if (t->kind == TokenKind::At && p.next_is(TokenKind::Name, 1) && p.peek_at(1)->text == ".") {
    p.advance();
    p.advance();
    return Found(Stage{AggRecallStage{RegisterRef::of(RegisterForm::Values)}});
  }
  return Found();
}

Result<Stage> parse_table_sigil_stage(Parser& p) {
  Command c{"#", {}};
  if (is_column_count_sigil(p)) {
    std::int64_t n = *read_signed_int(p.peek_at(2)->text);
    p.advance();
    p.advance();
    p.advance();
    c.args.push_back(CommandArg{ArgLiteral{Value::make_int(n)}});
  } else {
    TOLVO_TRY(Expr e, parse_operand(p));
    const TableExpr* table = e.as<TableExpr>();
    if (!table || !table->header || !table->rows.empty()) return Stage{ExprStage{std::move(e)}};
    ValueList names;
    for (const std::string& h : *table->header) names.push_back(Value::make_text(h));
    c.args.push_back(CommandArg{ArgLiteral{Value::make_list(std::move(names))}});
  }
  const Token* t = p.peek();
  if (t && t->kind == TokenKind::Name && !t->quoted &&
      (t->text == "idiv" || t->text == "div" || t->text == "mod" || t->text == "*" ||
       t->text == "+" || t->text == "-" || t->text == "x")) {
    PipedExpr piped{Expr::topic(), {}};
    piped.stages.push_back(Stage{CmdStage{std::move(c)}});
    TOLVO_TRY(Expr product, parse_multiplicative_tail(p, Expr{std::move(piped)}));
    TOLVO_TRY(Expr sum, parse_additive_tail(p, std::move(product)));
    return Stage{ExprStage{std::move(sum)}};
  }
  return Stage{CmdStage{std::move(c)}};
}

Result<Command> parse_command_head(Parser& p) {
  constexpr std::string_view kNoName = "expected a command name after '|'";
  const Token* t = p.peek();
  if (t && t->kind == TokenKind::Hash && (p.next_is(TokenKind::LParen, 1) || is_column_count_sigil(p))) {
    TOLVO_TRY(Stage s, parse_table_sigil_stage(p));
    if (CmdStage* c = s.as<CmdStage>()) return std::move(c->command);
    return fail(
        "after '@|' the table sigil takes a column count or a header list: '@| #(3)', '@| #(@(a; "
        "b))'; a table literal is a value, written after '|'");
  }
  if (t && (t->kind == TokenKind::Hash || t->kind == TokenKind::At || t->kind == TokenKind::Percent)) {
    std::string sigil = t->kind == TokenKind::Hash ? "#" : t->kind == TokenKind::At ? "@" : "%";
    p.advance();
    const Token* n = p.peek();
    if (n && (n->kind == TokenKind::LParen || n->kind == TokenKind::Percent ||
              (n->kind == TokenKind::Name && n->text == ".")))
      return fail(std::string(kNoName));
    return Command{sigil, {}};
  }
  if (!t || t->kind != TokenKind::Name || t->quoted) {
    p.advance();
    return fail(std::string(kNoName));
  }
  std::string name = t->text;
  p.advance();
  const Token* colon = p.peek();
  const Token* second = p.peek_at(1);
  if (colon && second &&
      (colon->kind == TokenKind::Field || (colon->kind == TokenKind::Colon && !colon->spaced)) &&
      second->kind == TokenKind::Name && !second->quoted && second->glued && is_identifier(name)) {
    name += ":" + second->text;
    p.advance();
    p.advance();
  }
  return parse_command_call(p, std::move(name));
}

}  // namespace tolvo
