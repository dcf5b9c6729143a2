// Macro expansion: a macro's body run over its arguments at parse time, its
// values joined into the query text that takes the call's place.
#include "core/encoding/decoders.h"
#include "core/syntax/lexer.h"
#include "core/syntax/macro_runner.h"
#include "core/syntax/parse/pipeline_internal.h"
#include "core/syntax/visitor.h"
#include "core/syntax/unparse.h"
#include "core/value/text.h"

namespace tolvo {

namespace {

std::string count_text(std::size_t n) { return std::to_string(n); }

// A program-starting stage: `sh` (a shell literal reads as one) or a
// command of an environment.
class ProgramSearch final : public QueryVisitor {
 public:
  bool found = false;

  void visit_stage(const Stage& s) override {
    const Command* c = nullptr;
    if (const CmdStage* cmd = s.as<CmdStage>()) c = &cmd->command;
    if (const AggStage* agg = s.as<AggStage>()) c = &agg->command;
    if (c && (c->name == "sh" || is_environment_command(c->name))) found = true;
    if (!found) walk_stage(*this, s);
  }
  void read(const Query& q) { visit_query(q); }
  void read(const Expr& e) { visit_expr(e); }
  void read(const std::vector<Stage>& stages) {
    for (const Stage& s : stages) visit_stage(s);
  }
};

template <class Tree>
Status check_trusted(const Definition& def, std::string_view text, const Tree& tree) {
  if (!def.data_aware) return {};
  ProgramSearch search;
  search.read(tree);
  if (!search.found) return {};
  return std::unexpected(TolvoError(
      ErrorKind::Expansion,
      "macro '&" + def.name + "!' expanded to text that starts a program ('" + std::string(text) +
          "'); text built from the dataset may not bring 'sh', shell literals or environment "
          "commands into the query"));
}

bool begins_like_branch(std::string_view text) {
  std::size_t at = encoding_detail::skip_white_space(text, 0);
  std::string_view t = text.substr(at);
  if (t.empty()) return false;
  char c = t[0];
  if (c == '/' || c == '\\' || c == '(' || c == '<' || c == '>' || c == '^') return true;
  return t.starts_with("->") || t.starts_with("--");
}

Result<std::string> join_texts(const Definition& def, const std::vector<std::string>& texts) {
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) joined += ' ';
    joined += texts[i];
  }
  if (encoding_detail::trim_white_space(joined).empty())
    return std::unexpected(
        TolvoError(ErrorKind::Expansion, "macro '&" + def.name + "' expanded to nothing"));
  return joined;
}

}  // namespace

Result<std::vector<std::string>> expand_macro(Parser& p, const Definition& def,
                                              const std::vector<Expr>& args) {
  const std::string& name = def.name;
  const std::size_t params = def.params.size();
  if (def.rest ? args.size() < params : args.size() != params)
    return fail("macro '&" + name + "' takes " + count_text(params) + (def.rest ? "+" : "") +
                " argument(s), got " + count_text(args.size()));
  ParamBindings bindings;
  MacroRunRequest request;
  for (std::size_t i = 0; i < params; ++i) {
    const std::string& param = def.params[i];
    bindings.by_expression[param] = args[i];
    const LiteralExpr* literal = args[i].as<LiteralExpr>();
    bindings.by_value[param] =
        literal ? args[i] : Expr::literal(Value::make_text(unparse_expr(args[i])));
    request.bindings.emplace_back(param, args[i]);
  }
  if (def.rest) {
    ListExpr rest;
    rest.items.assign(args.begin() + static_cast<std::ptrdiff_t>(params), args.end());
    request.bindings.emplace_back(*def.rest, Expr{std::move(rest)});
    request.rest = true;
  }
  if (def.data_aware) {
    if (!p.adapter)
      return fail("macro '&" + name +
                  "!' is data-aware: its expansion reads the dataset, so it needs an input (it "
                  "cannot expand from query text alone)");
    request.data = p.adapter;
  }
  if (!p.macro_runner)
    return std::unexpected(
        unsupported_error("macro '&" + name + "' cannot expand here: this parse runs no queries"));
  Query body = std::get<MacroBody>(def.body).query;
  substitute_params(body, bindings);
  request.body = &body;
  TOLVO_TRY(MacroRunResult result, (*p.macro_runner)(request));
  std::vector<std::string> texts;
  if (const auto* nodes = std::get_if<0>(&result)) {
    if (!nodes->empty())
      return fail("macro '&" + name +
                  "' must produce query text; its body returned nodes (project or interpolate)");
    return texts;
  }
  for (const Value& v : std::get<1>(result)) texts.push_back(value_display(v));
  return texts;
}

Result<std::string> expand_macro_text(Parser& p, const Definition& def,
                                      const std::vector<Expr>& args) {
  TOLVO_TRY(std::vector<std::string> texts, expand_macro(p, def, args));
  return join_texts(def, texts);
}

Result<std::string> expand_macro_path_text(Parser& p, const Definition& def,
                                           const std::vector<Expr>& args) {
  TOLVO_TRY(std::vector<std::string> texts, expand_macro(p, def, args));
  if (texts.size() >= 2 && std::all_of(texts.begin(), texts.end(), begins_like_branch))
    return std::unexpected(TolvoError(
        ErrorKind::Expansion,
        "macro '&" + def.name + "' expanded to " + count_text(texts.size()) +
            " branch-shaped values; space-joined they would read as one path \u2014 join them into "
            "a union (@| join(' || ')) or emit a single group"));
  return join_texts(def, texts);
}

Result<std::vector<Token>> lex_expansion(std::string_view name, const std::string& text) {
  auto tokens = tokenize_tokens(text);
  if (!tokens) return std::unexpected(expansion_error(name, text, std::move(tokens.error())));
  return std::move(*tokens);
}

Result<Query> expand_macro_in_path(Parser& p, const Definition& def, const std::vector<Expr>& args,
                                   bool at_head) {
  const std::string& name = def.name;
  const auto passed = argument_registers(args);
  TOLVO_TRY(std::string text, expand_macro_path_text(p, def, args));
  TOLVO_TRY(std::vector<Token> tokens, lex_expansion(name, text));
  if (!tokens.empty() && (tokens[0].kind == TokenKind::Pipe || tokens[0].kind == TokenKind::At))
    return std::unexpected(TolvoError(
        ErrorKind::Expansion,
        "macro '&" + name + "' expanded to a pipeline fragment ('" + text + "'); " +
            (at_head ? "invoke it after a pipe" : "at path position it must expand to navigation steps")));
  // At the head as in mid-path, the expansion is read one level deeper, so
  // that a chain of macros each expanding to the next stays bounded.
  auto nested = nested_parser(p, tokens, p.definitions.before(name));
  if (!nested) return std::unexpected(std::move(nested.error()));
  auto query = parse_query(*nested);
  if (!query) return std::unexpected(expansion_error(name, text, std::move(query.error())));
  absorb_levels(p, *nested);
  TOLVO_CHECK(check_trusted(def, text, *query));
  record_macro_pushes(p, name, passed, register_usage_of_query(*query));
  return std::move(*query);
}

Status check_trusted_expansion(const Definition& def, std::string_view text, const Expr& expr) {
  return check_trusted(def, text, expr);
}

Status check_trusted_expansion(const Definition& def, std::string_view text,
                               const std::vector<Stage>& stages) {
  return check_trusted(def, text, stages);
}

}  // namespace tolvo
