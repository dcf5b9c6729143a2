// The `def` and `macro` statements and definitions files.
#include "core/syntax/parse/pipeline_internal.h"

namespace tolvo {

namespace {

// A parameter may not read like one of the capsa-scope operands ($N, $_,
// $ord, $.name, $*).
bool is_refused_param_name(std::string_view name) {
  if (name.empty() || name == "_" || name == "ord" || name == "ordinal") return true;
  if (name[0] == '.' || name[0] == '*') return true;
  return !is_alphabetic(first_char(name));
}

bool is_colon(const Parser& p) { return p.next_is(TokenKind::Colon) || p.next_is(TokenKind::Field); }

const Token* unquoted_name(const Parser& p) {
  const Token* t = p.peek();
  return t && t->kind == TokenKind::Name && !t->quoted ? t : nullptr;
}

Status check_new_name(const Parser& p, const std::string& name) {
  if (p.definitions.find(name))
    return fail("fragment '&" + name + "' is already defined");
  return {};
}

Result<std::vector<std::string>> parse_def_params(Parser& p) {
  std::vector<std::string> params;
  if (!p.next_is(TokenKind::LParen)) return params;
  p.advance();
  for (;;) {
    TOLVO_CHECK(expect_kind(p, TokenKind::Dollar, "'$' before a parameter name"));
    const Token* t = unquoted_name(p);
    if (!t) return fail("expected a parameter name after '$'");
    if (is_refused_param_name(t->text))
      return fail("parameter name '$" + t->text + "' collides with a capsa-scope operand");
    params.push_back(t->text);
    p.advance();
    if (p.next_is(TokenKind::Comma) || p.next_is(TokenKind::Semi)) {
      p.advance();
      continue;
    }
    TOLVO_CHECK(expect_kind(p, TokenKind::RParen, "')' to close the parameter list"));
    return params;
  }
}

// A pipe, or '@|', with nothing after it but the statement's end.
bool opens_empty_pipeline(const Parser& p) {
  std::size_t k = p.next_is(TokenKind::At) ? 1 : 0;
  if (!p.next_is(TokenKind::Pipe, k)) return false;
  return !p.peek_at(k + 1) || p.next_is(TokenKind::Semi, k + 1);
}

Result<DefinitionBody> parse_def_body(Parser& p, const std::string& name) {
  CounterScope groups(p.group_depth, 0);
  if (p.next_is(TokenKind::LBracket)) {
    PredicateFragmentBody body;
    while (p.next_is(TokenKind::LBracket)) {
      TOLVO_TRY(Predicate pr, parse_step_bracket(p));
      body.predicates.push_back(std::move(pr));
    }
    return DefinitionBody{std::move(body)};
  }
  if (p.next_is(TokenKind::At) || p.next_is(TokenKind::Pipe)) {
    PipelineFragmentBody body;
    if (!opens_empty_pipeline(p)) TOLVO_CHECK(parse_pipeline_stages(p, body.stages, false));
    if (body.stages.empty()) return fail("fragment '&" + name + "' has an empty body");
    return DefinitionBody{std::move(body)};
  }
  const Token* t = unquoted_name(p);
  if (t && t->text.size() > 0 && t->text[0] == '.' && p.next_is(TokenKind::LParen, 1))
    return fail("fragment '&" + name +
                "' body looks like a pipeline command; a pipeline fragment starts with its pipe: "
                "'def &" + name + ": | .push(...) ;'");
  // A refusal of the bound on expanded nodes is about the whole parse, not
  // about how the body is written: it passes unwrapped.
  const std::size_t refusals = p.expansion->refusals;
  auto query = parse_chain(p);
  if (!query && p.expansion->refusals != refusals) return std::unexpected(std::move(query.error()));
  if (!query) return std::unexpected(fragment_body_error(name, query.error()));
  return DefinitionBody{QueryFragmentBody{std::move(*query)}};
}

}  // namespace

TolvoError fragment_body_error(std::string_view name, const TolvoError& inner) {
  const std::string n(name);
  return parse_error("in fragment '&" + n + "' body: " + inner.display() +
                     " (a pipeline fragment's body starts with its pipe: 'def &" + n + ": | ...')");
}

Status parse_def_statement(Parser& p) {
  p.advance();  // "def"
  TOLVO_CHECK(expect_kind(p, TokenKind::Amp, "'&' after 'def'"));
  const Token* t = unquoted_name(p);
  if (!t) return fail("expected a fragment name after 'def &'");
  Definition def;
  def.name = t->text;
  TOLVO_CHECK(check_new_name(p, def.name));
  p.advance();
  TOLVO_TRY(def.params, parse_def_params(p));
  if (!is_colon(p)) return fail("expected ':' between the fragment name and its body");
  p.advance();
  {
    std::vector<std::string> outer = std::exchange(p.body_params, def.params);
    const std::size_t base = p.depth;
    const std::size_t outer_deepest = std::exchange(p.deepest, base);
    auto body = parse_def_body(p, def.name);
    def.levels = p.deepest - base;
    p.deepest = std::max(outer_deepest, p.deepest);
    p.body_params = std::move(outer);
    if (!body) return std::unexpected(std::move(body.error()));
    def.body = std::move(*body);
  }
  measure_body(def);
  TOLVO_CHECK(expect_kind(p, TokenKind::Semi, "';' to end the definition"));
  p.definitions.add(std::move(def));
  return {};
}

Status parse_macro_statement(Parser& p) {
  p.advance();  // "macro"
  TOLVO_CHECK(expect_kind(p, TokenKind::Amp, "'&' after 'macro'"));
  const Token* t = unquoted_name(p);
  if (!t) return fail("expected a macro name after 'macro &'");
  Definition def;
  def.name = t->text;
  p.advance();
  if (p.next_is(TokenKind::Bang)) {
    p.advance();
    def.data_aware = true;
  }
  TOLVO_CHECK(check_new_name(p, def.name));
  if (p.next_is(TokenKind::LParen)) {
    p.advance();
    for (;;) {
      const bool rest = p.next_is(TokenKind::At);
      if (!rest && !p.next_is(TokenKind::Dollar))
        return fail("expected '$name' or a trailing '@rest' parameter");
      p.advance();
      const Token* n = unquoted_name(p);
      if (!n) return fail("expected a parameter name after its sigil");
      if (is_refused_param_name(n->text))
        return fail("parameter name '" + n->text + "' collides with a capsa-scope operand");
      if (def.data_aware && n->text == "data")
        return fail("a data-aware macro mounts the dataset as '/data'; pick another parameter name");
      std::string param = n->text;
      p.advance();
      if (rest) {
        def.rest = std::move(param);
        TOLVO_CHECK(expect_kind(p, TokenKind::RParen, "')' to close the parameter list"));
        break;
      }
      def.params.push_back(std::move(param));
      if (p.next_is(TokenKind::Comma) || p.next_is(TokenKind::Semi)) {
        p.advance();
        continue;
      }
      TOLVO_CHECK(expect_kind(p, TokenKind::RParen, "')' to close the parameter list"));
      break;
    }
  }
  if (!is_colon(p)) return fail("expected ':' between the macro name and its body");
  p.advance();
  if (p.next_is(TokenKind::Pipe) || p.next_is(TokenKind::At))
    return fail("a macro body is a query over its expansion arbor; anchor a non-navigating body at "
                "the root: 'macro &" + def.name + ": ^ | ...;'");
  {
    std::vector<std::string> outer = std::exchange(p.body_params, def.params);
    CounterScope groups(p.group_depth, 0);
    auto body = parse_union(p);
    p.body_params = std::move(outer);
    if (!body) return std::unexpected(std::move(body.error()));
    def.body = MacroBody{std::move(*body)};
  }
  measure_body(def);
  TOLVO_CHECK(expect_kind(p, TokenKind::Semi, "';' to end the definition"));
  p.definitions.add(std::move(def));
  return {};
}

bool at_statement(const Parser& p, std::string_view word) {
  return p.next_is_word(word) && p.next_is(TokenKind::Amp, 1);
}

namespace {

Status parse_statements(Parser& p) {
  while (const Token* t = p.peek()) {
    if (at_statement(p, "macro")) {
      TOLVO_CHECK(parse_macro_statement(p));
    } else if (at_statement(p, "def")) {
      TOLVO_CHECK(parse_def_statement(p));
    } else {
      return fail("a definitions file holds only 'def' and 'macro' statements; unexpected " +
                  token_debug(*t));
    }
  }
  return {};
}

}  // namespace

Result<std::vector<Definition>> parse_definitions_file(std::span<const Token> tokens,
                                                       const std::vector<TokenSpan>* spans,
                                                       const MacroRunner* runner) {
  Parser p;
  p.tokens = tokens;
  p.macro_runner = runner;
  auto read = parse_statements(p);
  if (!read) {
    place_parse_error(read.error(), p.pos, spans);
    return std::unexpected(std::move(read.error()));
  }
  return std::move(p.definitions).release();
}

}  // namespace tolvo
