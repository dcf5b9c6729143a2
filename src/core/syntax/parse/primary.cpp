// Primary operands: the dispatcher on the first token of an operand.
#include "core/syntax/lexer.h"
#include "core/syntax/parse/internal.h"

namespace tolvo {

namespace {

constexpr std::string_view kDollarMessage =
    "expected '*N', '.name', '_', '-', or 'ord' after '$' in an operand";

std::string fallback_message(const Token* t) {
  return "expected a value or path in a predicate, found " +
         (t ? "Some(" + token_debug(*t) + ")" : std::string("None"));
}

bool is_step_run_token(const Parser& p) {
  const Token* t = p.peek();
  if (!t) return false;
  switch (t->kind) {
    case TokenKind::ColonColon: return starts_reference_hop(p);
    case TokenKind::Slash: case TokenKind::SlashSlash: case TokenKind::Backslash:
    case TokenKind::BackslashBackslash: case TokenKind::NextSibling: case TokenKind::PrevSibling:
    case TokenKind::FollowingSiblings: case TokenKind::PrecedingSiblings: case TokenKind::LParen:
    case TokenKind::ArrowOut: case TokenKind::ArrowIn: case TokenKind::DashDash:
      return true;
    default: return false;
  }
}

// Items after an anchor, each behind the guard, then the projection.
Result<Expr> step_run(Parser& p, PathAnchor anchor, std::vector<PathItem> items) {
  Branch b;
  b.anchor = std::move(anchor);
  b.steps = std::move(items);
  while (is_step_run_token(p)) {
    TOLVO_TRY(PathItem item, parse_step_nested(p));
    b.steps.push_back(std::move(item));
  }
  TOLVO_TRY(b.projection, parse_projection(p));
  return Expr{PathExpr{std::move(b)}};
}

Result<Expr> root_path(Parser& p) {
  PathAnchor anchor;
  anchor.kind = AnchorKind::Caret;
  std::vector<PathItem> items;
  if (p.next_is(TokenKind::Caret)) {
    p.advance();
  } else {
    p.advance();  // the '*' of '*//'
    TOLVO_TRY(PathItem first, parse_step_nested(p));
    TOLVO_CHECK(check_universal_search(first));
    items.push_back(std::move(first));
  }
  TOLVO_TRY(Expr path, step_run(p, std::move(anchor), std::move(items)));
  const Branch& b = path.as<PathExpr>()->branch;
  if (b.steps.empty() && !b.projection)
    return fail(
        "'^' in operand position starts a root-anchored path;                          follow "
        "it with steps or a projection");
  return path;
}

Status check_edge_projection(const std::optional<Projection>& proj, std::string_view sigil) {
  if (proj && proj->kind != ProjectionKind::Property)
    return fail("an edge carries plain properties only (" + std::string(sigil) + "::prop)");
  return {};
}

bool is_context_step_token(const Token* t) {
  if (!t) return false;
  switch (t->kind) {
    case TokenKind::Slash: case TokenKind::SlashSlash: case TokenKind::Backslash:
    case TokenKind::BackslashBackslash: case TokenKind::NextSibling: case TokenKind::PrevSibling:
    case TokenKind::FollowingSiblings: case TokenKind::PrecedingSiblings: case TokenKind::LParen:
      return true;
    default: return false;
  }
}

Result<Expr> context_form(Parser& p, ContextKind kind, std::uint64_t number) {
  ContextExpr c;
  c.kind = kind;
  c.number = number;
  while (is_context_step_token(p.peek())) {
    TOLVO_TRY(PathItem item, parse_step_nested(p));
    c.steps.push_back(std::move(item));
  }
  TOLVO_TRY(c.projection, parse_projection(p));
  return Expr{std::move(c)};
}

bool is_body_param(const Parser& p, std::string_view name) {
  for (const std::string& param : p.body_params)
    if (param == name) return true;
  return false;
}

Result<Expr> dollar_forms(Parser& p) {
  p.advance();  // '$'
  const Token* t = p.peek();
  if (!t) return fail(std::string(kDollarMessage));
  if (t->kind == TokenKind::Dollar) {
    const Token* digits = p.peek_at(1);
    if (!digits || digits->kind != TokenKind::Name || digits->quoted ||
        !all_ascii_digits(digits->text))
      return fail(
          "the capsa is shared: '$.name', '$_' and '$ord' read the same register inside a body "
          "or a join condition; '_' is the served node, '$$N' a bound node, '$$.name' a mark");
    auto n = read_unsigned_int(digits->text);
    if (!n) return fail("bad join position '$$" + digits->text + "'");
    p.advance();
    p.advance();
    if (*n == 0) return parse_outer_path(p);
    return context_form(p, ContextKind::Bound, *n);
  }
  if (t->kind != TokenKind::Name || t->quoted) return fail(std::string(kDollarMessage));
  const std::string text = t->text;
  if (text == ".") {
    p.advance();
    return Expr{RecallExpr{RegisterRef::newest()}};
  }
  if (text[0] == '.') {
    p.advance();
    std::string_view rest = std::string_view(text).substr(1);
    if (auto n = read_unsigned_int(rest)) return Expr{RecallExpr{RegisterRef::at(*n)}};
    return Expr{RecallExpr{RegisterRef::named(std::string(rest))}};
  }
  if (text == "*") {
    p.advance();
    return context_form(p, ContextKind::Whole, 0);
  }
  if (text[0] == '*') {
    std::string rest = text.substr(1);
    return fail("'$*" + rest + "' is retired: the join's N-th node is '$$" + rest + "'");
  }
  if (text == "_") {
    p.advance();
    return Expr::topic();
  }
  if (text == "ord") {
    p.advance();
    return Expr{OrdinalExpr{}};
  }
  if (text == "ordinal") return fail("'$ordinal' is retired: write '$ord'");
  if (all_ascii_digits(text)) {
    auto n = read_unsigned_int(text);
    if (!n) return fail("bad capture reference '$" + text + "'");
    if (*n == 0) return fail("capture references are 1-based ('$1')");
    p.advance();
    return Expr{CaptureExpr{*n}};
  }
  if (text == "-") {
    p.advance();
    TOLVO_TRY(auto proj, parse_projection(p));
    TOLVO_CHECK(check_edge_projection(proj, "$-"));
    return Expr{EdgeExpr{std::move(proj)}};
  }
  if (is_body_param(p, text)) {
    p.advance();
    return Expr{ParamExpr{text}};
  }
  return fail(std::string(kDollarMessage));
}

Result<Expr> at_forms(Parser& p) {
  p.advance();  // '@'
  if (p.next_is(TokenKind::LParen)) {
    p.advance();
    TOLVO_TRY(auto items, parse_list_items(p, false));
    return Expr{ListExpr{std::move(items.first)}};
  }
  if (p.next_is(TokenKind::Percent) && p.next_is(TokenKind::LParen, 1)) {
    p.advance();
    return parse_record_array(p);
  }
  if (p.next_is_word("*")) {
    p.advance();
    TOLVO_TRY(auto proj, parse_projection(p));
    return Expr{CapsaeExpr{std::move(proj)}};
  }
  if (p.next_is_word(".")) {
    p.advance();
    return Expr{RecallExpr{RegisterRef::of(RegisterForm::Values)}};
  }
  if (p.next_is_word("-")) {
    p.advance();
    TOLVO_TRY(auto proj, parse_projection(p));
    TOLVO_CHECK(check_edge_projection(proj, "@-"));
    return Expr{EdgesExpr{std::move(proj)}};
  }
  return fail(
      "expected '-' (arrived edges), '.' (register), or '*' (the context) after '@' in an "
      "operand");
}

Result<Expr> interpolation(Parser& p) {
  std::vector<InterpPart> parts = p.peek()->parts;
  p.advance();
  InterpExpr interp;
  for (const InterpPart& part : parts) {
    if (part.is_text()) {
      InterpPiece piece;
      piece.kind = InterpPieceKind::Text;
      piece.text = part.text;
      interp.pieces.push_back(std::move(piece));
    } else {
      TOLVO_TRY(InterpPiece piece, parse_interpolation_hole(p, part.text));
      interp.pieces.push_back(std::move(piece));
    }
  }
  return Expr{std::move(interp)};
}

// A call f(x, …) in operand position: (x | f(…)).
Result<Expr> call_operand(Parser& p, std::string name) {
  p.advance();  // the name
  TOLVO_TRY(Command command, parse_command_call(p, name));
  if (name == "now") {
    if (!command.args.empty()) return fail("now() takes no arguments (it is the invocation instant)");
    return Expr{NowExpr{}};
  }
  if (auto retired = retired_command_message(name)) return fail(*retired);
  if (command.args.empty())
    return fail("a call operand needs a first argument to ride as the topic ('" + name +
                "(x)' is '(x | " + name + ")'); only now() is nullary");
  CommandArg first = std::move(command.args.front());
  command.args.erase(command.args.begin());
  Expr seed;
  if (ArgLiteral* lit = first.as<ArgLiteral>()) {
    seed = Expr::literal(std::move(lit->value));
  } else if (ArgExpr* ex = first.as<ArgExpr>()) {
    seed = std::move(ex->expr);
  } else {
    return fail("'" + name + "(...)' as an operand cannot ride a range or an option as its topic");
  }
  TOLVO_TRY(Stage stage, check_command(p, std::move(command)));
  PipedExpr piped;
  piped.head = std::move(seed);
  piped.stages.push_back(std::move(stage));
  return Expr{std::move(piped)};
}

Result<Expr> words(Parser& p) {
  const Token* t = p.peek();
  if (t->is_word("*") && p.next_is(TokenKind::SlashSlash, 1)) return root_path(p);
  const std::string text = t->text;
  if (!t->quoted && p.next_is(TokenKind::LParen, 1) && !has_non_word_char(text) &&
      !(text[0] >= '0' && text[0] <= '9'))
    return call_operand(p, text);
  Value value = word_literal(text, t->quoted);
  if (t->quoted || p.command_args_depth > 0 || !is_identifier(text) || !value.is_text()) {
    p.advance();
    return Expr::literal(std::move(value));
  }
  p.advance();
  std::string name = text;
  const Token* colon = p.peek();
  const Token* program = p.peek_at(1);
  if (colon &&
      (colon->kind == TokenKind::Field || (colon->kind == TokenKind::Colon && !colon->spaced)) &&
      program && program->kind == TokenKind::Name && !program->quoted && program->glued) {
    name += ":" + program->text;
    p.advance();
    p.advance();
  }
  return parse_bare_command(p, std::move(name));
}

}  // namespace

bool starts_anchor(const Parser& p) {
  if (p.next_is(TokenKind::IdAnchorOpen)) return true;
  return p.next_is(TokenKind::MarkOpen) && peek_mark_anchor(p).has_value();
}

bool starts_reference_hop(const Parser& p) {
  if (!p.next_is(TokenKind::ColonColon) || !p.next_is(TokenKind::Name, 1)) return false;
  return p.next_is(TokenKind::Resolve, 2) || p.next_is(TokenKind::ValueMatch, 2) ||
         p.next_is(TokenKind::ReverseResolve, 2);
}

bool is_identifier(std::string_view text) {
  std::u32string cps = to_u32(text);
  if (cps.empty()) return false;
  if (cps[0] != '_' && !is_alphabetic(cps[0])) return false;
  for (std::size_t i = 1; i < cps.size(); ++i)
    if (cps[i] != '_' && !is_alphanumeric(cps[i])) return false;
  return true;
}

Result<Expr> parse_primary(Parser& p) {
  const Token* t = p.peek();
  if (!t) return fail(fallback_message(t));
  switch (t->kind) {
    case TokenKind::Slash: case TokenKind::SlashSlash: case TokenKind::Backslash:
    case TokenKind::BackslashBackslash: case TokenKind::NextSibling: case TokenKind::PrevSibling:
    case TokenKind::FollowingSiblings: case TokenKind::PrecedingSiblings:
    case TokenKind::ArrowOut: case TokenKind::ArrowIn: case TokenKind::DashDash: {
      TOLVO_TRY(PathTail tail, parse_predicate_path(p, {}));
      Branch b;
      b.steps = std::move(tail.items);
      b.projection = std::move(tail.projection);
      return Expr{PathExpr{std::move(b)}};
    }
    case TokenKind::Gt: case TokenKind::Lt:
    case TokenKind::Resolve: case TokenKind::ReverseResolve: {
      if ((t->kind == TokenKind::Gt || t->kind == TokenKind::Lt) && t->spaced)
        return fail(fallback_message(t));
      TOLVO_TRY(PathItem first, parse_step_nested(p));
      std::vector<PathItem> items;
      items.push_back(std::move(first));
      TOLVO_TRY(PathTail tail, parse_predicate_path(p, std::move(items)));
      Branch b;
      b.steps = std::move(tail.items);
      b.projection = std::move(tail.projection);
      return Expr{PathExpr{std::move(b)}};
    }
    case TokenKind::ColonColon:
      if (starts_reference_hop(p)) return step_run(p, PathAnchor{}, {});
      [[fallthrough]];
    case TokenKind::ColonColonColon: case TokenKind::SemiSemiSemi: {
      Branch b;
      TOLVO_TRY(b.projection, parse_projection(p));
      return Expr{PathExpr{std::move(b)}};
    }
    case TokenKind::Caret: return root_path(p);
    case TokenKind::MarkOpen: case TokenKind::IdAnchorOpen: {
      if (!starts_anchor(p)) return fail(fallback_message(t));
      TOLVO_TRY(auto anchor, parse_anchor(p));
      if (!anchor) return fail(fallback_message(p.peek()));
      return step_run(p, std::move(*anchor), {});
    }
    case TokenKind::Driver:
      p.advance();
      return parse_outer_path(p);
    case TokenKind::Dollar: return dollar_forms(p);
    case TokenKind::At: return at_forms(p);
    case TokenKind::Percent: {
      if (!p.next_is(TokenKind::LParen, 1)) return fail(fallback_message(t));
      p.advance();
      TOLVO_TRY(Command record, parse_record(p));
      TOLVO_TRY(Stage stage, check_command(p, std::move(record)));
      PipedExpr piped;
      piped.head = Expr::topic();
      piped.stages.push_back(std::move(stage));
      return Expr{std::move(piped)};
    }
    case TokenKind::PercentPlus:
      p.advance();
      return Expr{CapturesExpr{}};
    case TokenKind::Hash:
      p.advance();
      return parse_table(p);
    case TokenKind::Amp: return parse_operand_fragment(p);
    case TokenKind::Regex: {
      std::string text = t->text;
      TOLVO_CHECK(check_regex_literal(text));
      p.advance();
      return Expr::literal(Value::make_text(std::move(text)));
    }
    case TokenKind::Interp: return interpolation(p);
    case TokenKind::Name: return words(p);
    default: return fail(fallback_message(t));
  }
}

}  // namespace tolvo
