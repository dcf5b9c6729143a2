// Pipelines: the loop over pipe operators, scalar mode, quantified pushes,
// the aggregation dispatch, the stage after '|', brackets, substitutions,
// shell literals, the spread and the append; and the pipe tails inside
// expressions with the map pipe.
#include "core/syntax/parse/pipeline_internal.h"
#include "core/text/regex.h"

namespace tolvo {

namespace {

constexpr std::string_view kScalarNavigation =
    "cannot navigate in scalar mode \u2014 the topic is live and a hop would drop it; file it "
    "first with '| .' (or '| .name') and navigation resumes. (Parenthesize the path for a value "
    "expression.)";
constexpr std::string_view kPipeInsideExpression =
    "a pipe inside an expression transforms a value; pushes belong to real capsae (use a "
    "command)";
constexpr std::string_view kSplicedPushes =
    "a fragment spliced inside an expression pipe may not push or navigate (pushes belong to "
    "real capsae; use it as a pipeline command instead)";
constexpr std::string_view kConditionAfterAggregate =
    "a condition filters per capsa; write '| [cond]' ('@| [n]' selects positionally)";

// The ten hop tokens that may also follow '(' to open navigation.
bool is_hop_token(TokenKind k) {
  switch (k) {
    case TokenKind::Slash: case TokenKind::SlashSlash: case TokenKind::Backslash:
    case TokenKind::BackslashBackslash: case TokenKind::Gt: case TokenKind::NextSibling:
    case TokenKind::PrevSibling: case TokenKind::FollowingSiblings: case TokenKind::Lt:
    case TokenKind::PrecedingSiblings:
      return true;
    default:
      return false;
  }
}

bool is_edge_token(TokenKind k) {
  return k == TokenKind::ArrowOut || k == TokenKind::ArrowIn || k == TokenKind::DashDash;
}

std::optional<ArithOp> arith_word(const Token* t) {
  if (!t || t->kind != TokenKind::Name || t->quoted) return std::nullopt;
  const std::string& w = t->text;
  if (w == "idiv") return ArithOp::IDiv;
  if (w == "div") return ArithOp::Div;
  if (w == "mod") return ArithOp::Mod;
  if (w == "*") return ArithOp::Mul;
  if (w == "+") return ArithOp::Add;
  if (w == "-") return ArithOp::Sub;
  if (w == "x") return ArithOp::MatMul;
  return std::nullopt;
}

bool pipe_follows(const Parser& p, std::size_t k) {
  return (p.next_is(TokenKind::Dollar, k) || p.next_is(TokenKind::At, k)) &&
         p.next_is(TokenKind::Pipe, k + 1);
}

// '| op operand …' with the topic on the left.
Result<Stage> parse_arith_stage(Parser& p, ArithOp op) {
  p.advance();
  Expr result;
  if (op == ArithOp::Add || op == ArithOp::Sub) {
    TOLVO_TRY(Expr term, parse_guarded_term(p));
    TOLVO_TRY(Expr right, parse_multiplicative_tail(p, std::move(term)));
    result = Expr{ArithExpr{Expr::topic(), std::move(right), op}};
  } else {
    TOLVO_TRY(Expr right, parse_guarded_term(p));
    TOLVO_TRY(result,
              parse_multiplicative_tail(p, Expr{ArithExpr{Expr::topic(), std::move(right), op}}));
  }
  TOLVO_TRY(Expr whole, parse_additive_tail(p, std::move(result)));
  return Stage{ExprStage{std::move(whole)}};
}

bool starts_reference_navigation(const Parser& p) {
  if (p.next_is(TokenKind::Resolve) || p.next_is(TokenKind::ReverseResolve)) return true;
  return p.next_is(TokenKind::ColonColon) && p.next_is(TokenKind::Name, 1) &&
         (p.next_is(TokenKind::Resolve, 2) || p.next_is(TokenKind::ValueMatch, 2) ||
          p.next_is(TokenKind::ReverseResolve, 2));
}

// A value expression after a pipe; a '?' after it opens the conditional, whose condition is the
// expression's truth ('| /a ? 1 : 2').
Result<Stage> operand_stage(Parser& p) {
  TOLVO_TRY(Expr e, parse_operand(p));
  if (p.next_is(TokenKind::Question)) {
    TOLVO_TRY(e, parse_conditional(p, Condition{ValueCond{std::move(e)}}));
  }
  return Stage{ExprStage{std::move(e)}};
}

Result<Stage> parse_bracket_stage(Parser& p) {
  TOLVO_TRY(Predicate first, parse_stage_bracket(p));
  if (first.kind() == PredicateKind::Position) {
    Command c{"[]", {}};
    c.args.push_back(CommandArg{ArgLiteral{Value::make_int(std::get<std::int64_t>(first.node))}});
    return Stage{CmdStage{std::move(c)}};
  }
  if (first.kind() == PredicateKind::Slice) {
    const PredicateSlice& s = std::get<PredicateSlice>(first.node);
    ArgRange r;
    r.has_start = s.start.has_value();
    r.start = s.start.value_or(0);
    r.has_end = s.end.has_value();
    r.end = s.end.value_or(0);
    return Stage{CmdStage{Command{"[]", {CommandArg{r}}}}};
  }
  Condition joined = std::move(*first.condition());
  while (p.next_is(TokenKind::LBracket)) {
    TOLVO_TRY(Predicate next, parse_stage_bracket(p));
    if (next.positional())
      return fail(
          "positional selection is whole-context; write '@| [n]' / '@| [a..b]' (a plain '| "
          "[cond]' filters per capsa)");
    joined = Condition{AndCond{std::move(joined), std::move(*next.condition())}};
  }
  return Stage{FilterStage{std::move(joined)}};
}

Result<Stage> parse_substitution(Parser& p) {
  const Token& t = *p.peek();
  const bool caseless = t.mods.find('i') != std::string::npos;
  std::string checked = caseless ? "(?i)" + t.pattern : t.pattern;
  auto compiled = Regex::compile(checked);
  if (!compiled) return fail("bad substitution pattern: " + compiled.error());
  Command c{"s", {}};
  c.args.push_back(CommandArg{ArgLiteral{Value::make_text(t.pattern)}});
  c.args.push_back(CommandArg{ArgLiteral{Value::make_text(t.replacement)}});
  c.args.push_back(CommandArg{ArgLiteral{Value::make_text(t.mods)}});
  p.advance();
  return Stage{CmdStage{std::move(c)}};
}

Result<Stage> parse_shell_literal(Parser& p) {
  std::vector<InterpPart> parts = p.peek()->parts;
  p.advance();
  Command c{"sh", {}};
  if (parts.size() == 1 && parts[0].is_text()) {
    c.args.push_back(CommandArg{ArgLiteral{Value::make_text(parts[0].text)}});
    return Stage{CmdStage{std::move(c)}};
  }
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
  c.args.push_back(CommandArg{ArgExpr{Expr{std::move(interp)}}});
  return Stage{CmdStage{std::move(c)}};
}

Result<Stage> parse_command_stage(Parser& p) {
  TOLVO_TRY(Command c, parse_command_head(p));
  if (c.name == "now")
    return fail(
        "now() is a call operand (the invocation instant); it takes no topic \u2014 use it in "
        "expression position: [::date > now() - 12h]");
  return check_command(p, std::move(c));
}

bool is_literal_word(const Token& t) {
  if (t.kind != TokenKind::Name) return false;
  if (t.quoted) return true;
  const std::string& w = t.text;
  if (w == "false" || w == "null" || w == "true") return true;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!w.empty() && digit(w[0])) return true;
  return w.size() >= 2 && w[0] == '-' && digit(w[1]);
}

Status parse_append(Parser& p, std::vector<Stage>& stages) {
  const bool overwrite = p.peek()->overwrite;
  p.advance();
  const Token* t = p.peek();
  if (t && is_literal_word(*t)) {
    TOLVO_TRY(Stage inner, operand_stage(p));
    stages.push_back(Stage{AppendStage{overwrite, std::move(inner)}});
    return {};
  }
  if (p.next_is(TokenKind::Percent) && p.next_is(TokenKind::LParen, 1)) {
    p.advance();
    p.advance();
    TOLVO_TRY(std::vector<RowField> fields, parse_table_row(p));
    stages.push_back(Stage{AppendRecordStage{overwrite, std::move(fields)}});
    return {};
  }
  TOLVO_TRY(Stage inner, parse_pipe_stage(p, true));
  stages.push_back(Stage{AppendStage{overwrite, std::move(inner)}});
  return {};
}

Status parse_aggregate_dispatch(Parser& p, std::vector<Stage>& stages) {
  if (p.next_is(TokenKind::Amp)) return splice_fragment_stages(p, "@|", stages);
  if (opens_navigation(p))
    return fail(
        "navigation is per-thread; write '| /path' ('@|' aggregates the whole context \u2014 "
        "hops don't take it)");
  if (p.next_is(TokenKind::LBracket)) {
    TOLVO_TRY(Predicate pr, parse_stage_bracket(p));
    if (!pr.positional()) return fail(std::string(kConditionAfterAggregate));
    stages.push_back(Stage{SelectStage{std::move(pr)}});
    return {};
  }
  TOLVO_TRY(std::optional<Stage> push, parse_aggregate_push(p));
  if (push) {
    stages.push_back(std::move(*push));
    return {};
  }
  TOLVO_TRY(Command c, parse_command_head(p));
  TOLVO_TRY(Stage stage, check_aggregate_command(std::move(c)));
  stages.push_back(std::move(stage));
  return {};
}

Result<Stage> quantify(Parser& p, Stage stage) {
  const Token& q = *p.peek();
  if (!is_push_stage(stage))
    return fail("a quantifier repeats a push: write it after '.name(body)' (or '.', '.%', '.name%(\u2026)')");
  if (q.max && *q.max < q.min)
    return fail("a quantifier's bounds are ordered: {" + std::to_string(q.min) + ";" +
                std::to_string(*q.max) + "}");
  RepeatStage r{q.min, std::move(stage), q.max};
  p.advance();
  return Stage{std::move(r)};
}

Status check_spliced(const std::vector<Stage>& stages, std::size_t from) {
  for (std::size_t i = from; i < stages.size(); ++i)
    if (pushes_or_navigates(stages[i])) return fail(std::string(kSplicedPushes));
  return {};
}

}  // namespace

bool scalar_after_stage(const Stage& stage, bool scalar) {
  switch (stage.kind()) {
    case StageKind::Cmd: case StageKind::Expr: case StageKind::Agg: case StageKind::AggRecord:
    case StageKind::AggRecall: case StageKind::Recall: case StageKind::RecordWith:
    case StageKind::Spread: case StageKind::Append: case StageKind::AppendRecord:
    case StageKind::Map:
      return true;
    case StageKind::Push: case StageKind::Subcontext: case StageKind::ExprPush:
    case StageKind::RecordPush: case StageKind::FieldsPush:
      return false;
    case StageKind::AggPush: case StageKind::Select: case StageKind::Filter:
      return scalar;
    case StageKind::Nav:
      return stage.as<NavStage>()->branch.projection.has_value();
    case StageKind::Repeat:
      return scalar_after_stage(*stage.as<RepeatStage>()->stage, scalar);
  }
  return scalar;
}

bool is_push_stage(const Stage& s) {
  switch (s.kind()) {
    case StageKind::Push: case StageKind::Subcontext: case StageKind::ExprPush:
    case StageKind::RecordPush: case StageKind::FieldsPush:
      return true;
    default:
      return false;
  }
}

bool pushes_or_navigates(const Stage& s) {
  return is_push_stage(s) || s.kind() == StageKind::AggPush || s.kind() == StageKind::Nav;
}

bool operator_follows(const Parser& p) {
  const Token* t = p.peek();
  if (!t) return false;
  if (t->kind == TokenKind::Question || t->kind == TokenKind::Capsa) return true;
  if (t->kind != TokenKind::Name || t->quoted) return false;
  const std::string& w = t->text;
  return w == "+" || w == "-" || w == "*" || w == "div" || w == "idiv" || w == "mod";
}

bool opens_navigation(const Parser& p) {
  const Token* t = p.peek();
  if (!t) return false;
  if (is_hop_token(t->kind) || is_edge_token(t->kind) || t->kind == TokenKind::Caret ||
      t->kind == TokenKind::IdAnchorOpen)
    return true;
  if (t->kind == TokenKind::LParen) {
    const Token* n = p.peek_at(1);
    return n && (is_hop_token(n->kind) || is_edge_token(n->kind));
  }
  return t->kind == TokenKind::MarkOpen && peek_mark_anchor(p).has_value();
}

Result<Predicate> parse_stage_bracket(Parser& p) { return parse_step_bracket(p); }

Status parse_pipeline_stages(Parser& p, std::vector<Stage>& stages, bool scalar) {
  while (const Token* t = p.peek()) {
    if (t->kind == TokenKind::AppendPipe) {
      TOLVO_CHECK(parse_append(p, stages));
      scalar = true;
    } else if (t->kind == TokenKind::Dollar && p.next_is(TokenKind::Pipe, 1)) {
      p.advance();
      p.advance();
      TOLVO_TRY(Stage inner, parse_map_stage(p));
      stages.push_back(Stage{MapStage{std::move(inner)}});
      scalar = true;
    } else if (t->kind == TokenKind::Pipe) {
      p.advance();
      if (p.next_is(TokenKind::Amp)) {
        const std::size_t from = stages.size();
        TOLVO_CHECK(splice_fragment_stages(p, "|", stages));
        for (std::size_t i = from; i < stages.size(); ++i) scalar = scalar_after_stage(stages[i], scalar);
        continue;
      }
      TOLVO_TRY(Stage stage, parse_pipe_stage(p, scalar));
      if (p.next_is(TokenKind::Quant)) {
        TOLVO_TRY(stage, quantify(p, std::move(stage)));
      }
      scalar = scalar_after_stage(stage, scalar);
      stages.push_back(std::move(stage));
    } else if (t->kind == TokenKind::At) {
      p.advance();
      TOLVO_CHECK(expect_kind(p, TokenKind::Pipe, "'|' after '@' for aggregation"));
      const std::size_t from = stages.size();
      TOLVO_CHECK(parse_aggregate_dispatch(p, stages));
      for (std::size_t i = from; i < stages.size(); ++i) scalar = scalar_after_stage(stages[i], scalar);
    } else {
      break;
    }
  }
  return {};
}

Result<Stage> parse_pipe_stage(Parser& p, bool scalar) {
  const std::size_t start = p.pos;
  if (!scalar && starts_reference_navigation(p)) {
    TOLVO_TRY(Branch b, parse_branch(p, true));
    if (operator_follows(p)) {
      p.pos = start;
      return operand_stage(p);
    }
    return Stage{NavStage{std::move(b)}};
  }
  if (auto op = arith_word(p.peek())) {
    const Token* next = p.peek_at(1);
    if (next && next->kind != TokenKind::AppendPipe && next->kind != TokenKind::Pipe &&
        next->kind != TokenKind::RParen && !pipe_follows(p, 1))
      return parse_arith_stage(p, *op);
  }
  if (opens_navigation(p)) {
    const bool paren = p.next_is(TokenKind::LParen);
    if (scalar) {
      if (!paren) return fail(std::string(kScalarNavigation));
    } else if (paren) {
      auto b = parse_branch(p, true);
      if (b && !operator_follows(p)) return Stage{NavStage{std::move(*b)}};
      p.pos = start;
    } else {
      TOLVO_TRY(Branch b, parse_branch(p, true));
      if (!operator_follows(p)) return Stage{NavStage{std::move(b)}};
      p.pos = start;
      return operand_stage(p);
    }
  }
  const Token* t = p.peek();
  if (!t) return parse_command_stage(p);
  switch (t->kind) {
    case TokenKind::Dollar: case TokenKind::ColonColon: case TokenKind::ColonColonColon:
    case TokenKind::SemiSemiSemi: case TokenKind::LParen: case TokenKind::Interp:
    case TokenKind::Driver: case TokenKind::Field: case TokenKind::PercentPlus:
      return operand_stage(p);
    case TokenKind::Hash: {
      const bool call = p.next_is(TokenKind::LParen, 1) ||
                        (p.next_is(TokenKind::Dollar, 1) && p.next_is(TokenKind::Name, 2) &&
                         !p.peek_at(2)->quoted && read_signed_int(p.peek_at(2)->text));
      if (call) return parse_table_sigil_stage(p);
      p.advance();
      return Stage{CmdStage{Command{"#", {}}}};
    }
    case TokenKind::LBracket:
      return parse_bracket_stage(p);
    case TokenKind::At:
      if (p.next_is(TokenKind::LParen, 1) || p.next_is_word("-", 1) ||
          (p.next_is(TokenKind::Percent, 1) && p.next_is(TokenKind::LParen, 2)))
        return operand_stage(p);
      return parse_at_stage(p);
    case TokenKind::Percent:
      return parse_percent_stage(p);
    case TokenKind::Subst:
      return parse_substitution(p);
    case TokenKind::Shell:
      return parse_shell_literal(p);
    case TokenKind::Name:
      if (t->quoted) return operand_stage(p);
      if (t->text == "...") {
        p.advance();
        bool outer = false;
        if (p.next_is(TokenKind::Question)) {
          p.advance();
          outer = true;
        }
        return Stage{SpreadStage{outer}};
      }
      if (!t->text.empty() && t->text[0] == '.') return parse_push_stage(p);
      return parse_command_stage(p);
    default:
      return parse_command_stage(p);
  }
}

// ---- pipe tails inside expressions ------------------------------------------------

Result<std::vector<Stage>> parse_expression_pipes(Parser& p) {
  std::vector<Stage> tail;
  for (;;) {
    if (p.next_is(TokenKind::Dollar) && p.next_is(TokenKind::Pipe, 1)) {
      p.advance();
      p.advance();
      TOLVO_TRY(Stage inner, parse_map_stage(p));
      tail.push_back(Stage{MapStage{std::move(inner)}});
    } else if (p.next_is(TokenKind::Pipe) && p.next_is(TokenKind::Amp, 1)) {
      p.advance();
      const std::size_t from = tail.size();
      TOLVO_CHECK(splice_fragment_stages(p, "|", tail));
      TOLVO_CHECK(check_spliced(tail, from));
    } else if (p.next_is(TokenKind::Pipe)) {
      p.advance();
      TOLVO_TRY(Stage stage, parse_pipe_stage(p, true));
      if (is_push_stage(stage)) return fail(std::string(kPipeInsideExpression));
      tail.push_back(std::move(stage));
    } else if (p.next_is(TokenKind::At) && p.next_is(TokenKind::Pipe, 1) &&
               p.next_is(TokenKind::Amp, 2)) {
      p.advance();
      p.advance();
      const std::size_t from = tail.size();
      TOLVO_CHECK(splice_fragment_stages(p, "@|", tail));
      TOLVO_CHECK(check_spliced(tail, from));
    } else if (p.next_is(TokenKind::At) && p.next_is(TokenKind::Pipe, 1)) {
      p.advance();
      p.advance();
      TOLVO_TRY(Stage stage, parse_expression_aggregate_stage(p));
      tail.push_back(std::move(stage));
    } else {
      return tail;
    }
  }
}

Result<Stage> parse_expression_aggregate_stage(Parser& p) {
  if (p.next_is(TokenKind::LBracket)) {
    TOLVO_TRY(Predicate pr, parse_stage_bracket(p));
    if (!pr.positional()) return fail(std::string(kConditionAfterAggregate));
    return Stage{SelectStage{std::move(pr)}};
  }
  TOLVO_TRY(std::optional<Stage> push, parse_aggregate_push(p));
  if (push) {
    if (push->kind() == StageKind::AggPush) return fail(std::string(kPipeInsideExpression));
    return std::move(*push);
  }
  TOLVO_TRY(Command c, parse_command_head(p));
  return check_aggregate_command(std::move(c));
}

Result<Stage> parse_map_stage(Parser& p) {
  if (opens_navigation(p))
    return fail(
        "navigation doesn't ride the map pipe; '$|' transforms the elements of a list topic "
        "\u2014 write '| /path' as its own command");
  if (p.next_is(TokenKind::LBracket)) {
    TOLVO_TRY(Predicate pr, parse_stage_bracket(p));
    if (pr.positional()) return Stage{SelectStage{std::move(pr)}};
    return Stage{FilterStage{std::move(*pr.condition())}};
  }
  TOLVO_TRY(Stage stage, parse_pipe_stage(p, true));
  if (is_push_stage(stage)) return fail(std::string(kPipeInsideExpression));
  return stage;
}

}  // namespace tolvo
