// Fragment and macro references '&name(…)' where an operand, a branch head
// or a step stands.
#include "core/parse_pipeline_internal.h"

namespace tolvo {

const Definition* find_definition(const std::vector<Definition>& definitions,
                                  std::string_view name) {
  for (const Definition& d : definitions)
    if (d.name == name) return &d;
  return nullptr;
}

Result<FragmentRef> parse_fragment_ref(Parser& p) {
  TOLVO_CHECK(expect_kind(p, TokenKind::Amp, "'&'"));
  const Token* t = p.peek();
  if (!t || t->kind != TokenKind::Name || t->quoted) return fail("expected a fragment name after '&'");
  FragmentRef ref;
  std::string word = t->text;
  p.advance();
  ref.name = word;
  if (!find_definition(p.definitions, word) && !word.empty() &&
      (word.back() == '*' || word.back() == '+') &&
      find_definition(p.definitions, std::string_view(word).substr(0, word.size() - 1))) {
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

namespace {

// Reads the reference and finds its definition. Splicing a found
// definition belongs with the definitions themselves, which this parser
// does not read yet, so every reference ends in an error.
TolvoError reference_error(Parser& p) {
  auto ref = parse_fragment_ref(p);
  if (!ref) return std::move(ref.error());
  if (!find_definition(p.definitions, ref->name))
    return parse_error("unknown fragment '&" + ref->name + "'");
  return unsupported_error("fragment invocation is not implemented yet");
}

}  // namespace

Result<Expr> parse_operand_fragment(Parser& p) { return std::unexpected(reference_error(p)); }

Status parse_path_fragment(Parser& p) { return std::unexpected(reference_error(p)); }

Status splice_fragment_stages(Parser& p, std::string_view, std::vector<Stage>&) {
  return std::unexpected(reference_error(p));
}

}  // namespace tolvo
