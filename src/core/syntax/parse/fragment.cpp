// Fragment and macro references '&name(…)': reading one, finding its
// definition, binding its arguments, and invoking it where an operand
// stands or after a pipe.
#include "core/syntax/parse/pipeline_internal.h"

namespace tolvo {

namespace {

constexpr std::string_view kPushesInOperand =
    "carries a pipeline that pushes or navigates; an operand pipe transforms a value (pushes "
    "belong to real capsae)";

bool is_reverse_walk(const PathItem& item);

bool walks_unscoped_resolution(const PathItem& item) {
  if (is_reverse_walk(item)) return true;
  if (const PathGroup* g = item.as<PathGroup>())
    for (const auto& alt : g->alternatives)
      for (const PathItem& inner : alt)
        if (walks_unscoped_resolution(inner)) return true;
  return false;
}

bool is_reverse_walk(const PathItem& item) {
  const Step* s = item.as<Step>();
  return s && !s->axis.scope &&
         (s->axis.kind == AxisKind::ReverseResolve || s->axis.kind == AxisKind::ValueMatch);
}

Expr and_of(std::vector<Condition> conditions) {
  Condition joined = std::move(conditions[0]);
  for (std::size_t i = 1; i < conditions.size(); ++i)
    joined = Condition{AndCond{std::move(joined), std::move(conditions[i])}};
  return Expr{ParensExpr{std::move(joined)}};
}

Result<Expr> query_fragment_operand(Parser& p, const std::string& name, Query body) {
  if (!body.correlations.empty())
    return fail("fragment '&" + name + "' carries a correlation; a chain splices at driver position only");
  PathExpr seed;
  if (body.branches.size() == 1) {
    seed.branch = std::move(body.branches[0]);
  } else {
    PathGroup group;
    for (Branch& b : body.branches) {
      if (b.projection || b.anchor.kind != AnchorKind::Root)
        return fail("fragment '&" + name +
                    "' is a projected or anchored union; in operand position a union body must be "
                    "plain navigation from the current node");
      group.alternatives.push_back(std::move(b.steps));
    }
    seed.branch.steps.push_back(PathItem{std::move(group)});
  }
  if (p.bracket_depth > 0) {
    for (const PathItem& item : seed.branch.steps)
      if (walks_unscoped_resolution(item))
        return fail("fragment '&" + name +
                    "' walks reverse resolution '<--', which is not allowed inside a predicate (it "
                    "would scan the whole arbor per node); rewrite as a descending path or an "
                    "incoming edge '<-'");
  }
  for (const Stage& s : body.stages)
    if (pushes_or_navigates(s)) return fail("fragment '&" + name + "' " + std::string(kPushesInOperand));
  return Expr{PipedExpr{Expr{std::move(seed)}, std::move(body.stages)}};
}

Result<Expr> predicate_fragment_operand(const Invocation& call) {
  const auto& predicates = std::get<PredicateFragmentBody>(call.definition.body).predicates;
  TOLVO_TRY(ParamBindings bindings,
            bind_fragment_args(call.ref.name, call.definition.params, call.ref.args));
  std::vector<Condition> conditions;
  for (Predicate pr : predicates) {
    if (pr.positional())
      return fail("the predicate fragment '&" + call.ref.name +
                  "' holds a positional predicate; a condition operand needs an expression");
    substitute_params(pr, bindings);
    conditions.push_back(std::move(*pr.condition()));
  }
  return and_of(std::move(conditions));
}

Result<Expr> macro_operand(Parser& p, const Invocation& call) {
  const std::string& name = call.ref.name;
  const auto passed = argument_registers(call.ref.args);
  TOLVO_TRY(std::string text, expand_macro_path_text(p, call.definition, call.ref.args));
  TOLVO_TRY(std::vector<Token> tokens, lex_expansion(name, text));
  TOLVO_TRY(Parser nested, nested_parser(p, tokens, p.definitions.before(name)));
  nested.bracket_depth = p.bracket_depth;
  auto expr = parse_cond_expr(nested);
  if (!expr) return std::unexpected(expansion_error(name, text, std::move(expr.error())));
  if (!nested.at_end())
    return fail("macro '&" + name + "' expanded to text with trailing content ('" + text + "')");
  absorb_levels(p, nested);
  TOLVO_CHECK(check_trusted_expansion(call.definition, text, *expr));
  record_macro_pushes(p, name, passed, register_usage_of_expr(*expr));
  return std::move(*expr);
}

// The pipe a pipeline fragment begins with.
std::string_view fragment_pipe(const std::vector<Stage>& stages) {
  switch (stages.front().kind()) {
    case StageKind::Agg: case StageKind::AggPush: case StageKind::AggRecord:
    case StageKind::AggRecall: case StageKind::Select:
      return "@|";
    default:
      return "|";
  }
}

Status splice_macro_stages(Parser& p, const Invocation& call, std::string_view pipe,
                           std::vector<Stage>& stages) {
  const std::string& name = call.ref.name;
  const auto passed = argument_registers(call.ref.args);
  TOLVO_TRY(std::string text, expand_macro_text(p, call.definition, call.ref.args));
  TOLVO_TRY(std::vector<Token> tokens, lex_expansion(name, text));
  if (tokens.empty() || (tokens[0].kind != TokenKind::Pipe && tokens[0].kind != TokenKind::At))
    return fail("macro '&" + name + "' expanded to a query fragment ('" + text +
                "'); invoke it at path position \u2014 or have the body emit a leading '| ' to "
                "splice as pipeline commands");
  const std::string_view expansion_pipe = tokens[0].kind == TokenKind::Pipe ? "|" : "@|";
  if (expansion_pipe != pipe)
    return fail("macro '&" + name + "' expanded to a '" + std::string(expansion_pipe) +
                "' pipeline ('" + text + "') but was invoked with '" + std::string(pipe) + "'");
  TOLVO_TRY(Parser nested, nested_parser(p, tokens, p.definitions.before(name)));
  std::vector<Stage> spliced;
  auto read = parse_pipeline_stages(nested, spliced, false);
  if (!read) return std::unexpected(expansion_error(name, text, std::move(read.error())));
  if (!nested.at_end())
    return fail("macro '&" + name + "' expanded to text with trailing content ('" + text + "')");
  absorb_levels(p, nested);
  TOLVO_CHECK(check_trusted_expansion(call.definition, text, spliced));
  record_macro_pushes(p, name, passed, register_usage_of_stages(spliced));
  for (Stage& s : spliced) stages.push_back(std::move(s));
  return {};
}

}  // namespace

Result<ParamBindings> bind_fragment_args(std::string_view name,
                                         const std::vector<std::string>& params,
                                         const std::vector<Expr>& args) {
  if (args.size() != params.size())
    return fail("fragment '&" + std::string(name) + "' takes " + std::to_string(params.size()) +
                " argument(s), got " + std::to_string(args.size()));
  ParamBindings bindings;
  for (std::size_t i = 0; i < params.size(); ++i) {
    bindings.by_expression[params[i]] = args[i];
    bindings.by_value[params[i]] = args[i];
  }
  return bindings;
}

Result<FragmentRef> parse_fragment_ref(Parser& p) {
  TOLVO_CHECK(expect_kind(p, TokenKind::Amp, "'&'"));
  const Token* t = p.peek();
  if (!t || t->kind != TokenKind::Name || t->quoted) return fail("expected a fragment name after '&'");
  FragmentRef ref;
  std::string word = t->text;
  p.advance();
  ref.name = word;
  if (!p.definitions.find(word) && !word.empty() &&
      (word.back() == '*' || word.back() == '+') &&
      p.definitions.find(std::string_view(word).substr(0, word.size() - 1))) {
    ref.repeat = word.back();
    ref.name = word.substr(0, word.size() - 1);
  }
  if (p.next_is(TokenKind::Bang)) {
    p.advance();
    ref.data_aware = true;
  }
  if (p.next_is(TokenKind::LParen)) {
    p.advance();
    if (p.next_is(TokenKind::RParen)) {
      p.advance();
      return ref;
    }
    for (;;) {
      TOLVO_TRY(Expr arg, parse_cond_expr(p));
      ref.args.push_back(std::move(arg));
      if (!p.next_is(TokenKind::Semi) && !p.next_is(TokenKind::Comma)) break;
      p.advance();
    }
    TOLVO_CHECK(expect_kind(p, TokenKind::RParen, "')' to close fragment arguments"));
  }
  return ref;
}

Result<Invocation> read_invocation(Parser& p) {
  TOLVO_TRY(FragmentRef ref, parse_fragment_ref(p));
  const Definition* found = p.definitions.find(ref.name);
  if (!found) return fail("unknown fragment '&" + ref.name + "'");
  TOLVO_CHECK(enter_spliced_levels(p, found->levels));
  TOLVO_CHECK(charge_expansion(p, *found, ref.args));
  return Invocation{std::move(ref), *found};
}

Status check_data_mark(const Invocation& call) {
  const std::string& name = call.ref.name;
  if (call.definition.data_aware && !call.ref.data_aware)
    return fail("macro '&" + name + "' is data-aware (its expansion reads the dataset); invoke it as '&" +
                name + "!(...)'");
  if (!call.definition.data_aware && call.ref.data_aware)
    return fail("'!' marks data-aware macros; '&" + name + "' is pure \u2014 invoke it without the '!'");
  return {};
}

Result<Expr> parse_operand_fragment(Parser& p) {
  TOLVO_TRY(Invocation call, read_invocation(p));
  const std::string& name = call.ref.name;
  if (call.ref.repeat)
    return fail("a quantifier doesn't ride '&" + name +
                "' in operand position; put the quantified group inside the definition");
  TOLVO_CHECK(check_data_mark(call));
  switch (call.definition.body.index()) {
    case 0: {
      TOLVO_TRY(ParamBindings bindings, bind_fragment_args(name, call.definition.params, call.ref.args));
      Query body = std::get<QueryFragmentBody>(call.definition.body).query;
      substitute_params(body, bindings);
      return query_fragment_operand(p, name, std::move(body));
    }
    case 1:
      return fail("'&" + name + "' is a pipeline fragment; invoke it after a pipe");
    case 2:
      return predicate_fragment_operand(call);
    default:
      return macro_operand(p, call);
  }
}

Status splice_fragment_stages(Parser& p, std::string_view pipe, std::vector<Stage>& stages) {
  TOLVO_TRY(Invocation call, read_invocation(p));
  const std::string& name = call.ref.name;
  if (call.ref.repeat)
    return fail("a quantifier doesn't ride the pipe; quantify '&" + name + "' at path position");
  TOLVO_CHECK(check_data_mark(call));
  const std::string invoked(pipe);
  switch (call.definition.body.index()) {
    case 0:
      return fail("'&" + name + "' is a query fragment; invoke it at path position");
    case 1: {
      auto& body = std::get<PipelineFragmentBody>(call.definition.body).stages;
      const std::string_view own = fragment_pipe(body);
      if (own != pipe)
        return fail("fragment '&" + name + "' begins with '" + std::string(own) +
                    "' but was invoked with '" + invoked + "'");
      TOLVO_TRY(ParamBindings bindings, bind_fragment_args(name, call.definition.params, call.ref.args));
      for (Stage& s : body) {
        substitute_params(s, bindings);
        stages.push_back(std::move(s));
      }
      return {};
    }
    case 2: {
      if (pipe == "@|")
        return fail("'@|' aggregates the whole context; the predicate fragment '&" + name +
                    "' filters per capsa \u2014 invoke it with '|'");
      TOLVO_TRY(ParamBindings bindings, bind_fragment_args(name, call.definition.params, call.ref.args));
      for (Predicate& pr : std::get<PredicateFragmentBody>(call.definition.body).predicates) {
        if (pr.positional())
          return fail("the predicate fragment '&" + name +
                      "' holds a positional predicate; select positionally with '@| [n]'");
        substitute_params(pr, bindings);
        stages.push_back(Stage{FilterStage{std::move(*pr.condition())}});
      }
      return {};
    }
    default:
      return splice_macro_stages(p, call, pipe, stages);
  }
}

}  // namespace tolvo
