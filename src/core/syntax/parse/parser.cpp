// Parser state, entry points, the top-level grammar of a query and the
// checks over the finished query.
#include "core/syntax/parse/parser.h"

#include <algorithm>
#include <charconv>

#include "core/syntax/lexer.h"
#include "core/syntax/parse/pipeline_internal.h"

namespace tolvo {

// ---- shared helpers -----------------------------------------------------------

Status expect_token(Parser& p, const Token& token, std::string_view what) {
  const Token* t = p.peek();
  if (t && *t == token) {
    p.advance();
    return {};
  }
  return fail("expected " + std::string(what));
}

Status expect_kind(Parser& p, TokenKind kind, std::string_view what) {
  return expect_token(p, Token::unit(kind), what);
}

std::optional<std::int64_t> read_signed_int(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (!all_ascii_digits(text)) return std::nullopt;
  std::uint64_t magnitude = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(INT64_MAX);
  if (negative) {
    if (magnitude > kMaxPositive + 1) return std::nullopt;
    if (magnitude == kMaxPositive + 1) return INT64_MIN;
    return -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kMaxPositive) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

std::optional<std::uint64_t> read_unsigned_int(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (!all_ascii_digits(text)) return std::nullopt;
  std::uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

bool all_ascii_digits(std::string_view text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> split_dots(std::string_view text) {
  std::vector<std::string> pieces;
  for (;;) {
    std::size_t at = text.find("..");
    if (at == std::string_view::npos) {
      pieces.emplace_back(text);
      return pieces;
    }
    pieces.emplace_back(text.substr(0, at));
    text.remove_prefix(at + 2);
  }
}

std::u32string to_u32(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6 && i + 1 < text.size()) {
      cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
      len = 2;
    } else if ((c >> 4) == 0xE && i + 2 < text.size()) {
      cp = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
           (static_cast<unsigned char>(text[i + 2]) & 0x3F);
      len = 3;
    } else if ((c >> 3) == 0x1E && i + 3 < text.size()) {
      cp = ((c & 0x07) << 18) | ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 12) |
           ((static_cast<unsigned char>(text[i + 2]) & 0x3F) << 6) |
           (static_cast<unsigned char>(text[i + 3]) & 0x3F);
      len = 4;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

char32_t first_char(std::string_view text) {
  if (text.empty()) return 0;
  std::u32string s = to_u32(text.substr(0, std::min<std::size_t>(4, text.size())));
  return s.empty() ? 0 : s[0];
}

bool is_or_word(std::string_view t) {
  return t == ".or." || t == ".vel." || t == ".ou." || t == ".o." || t == ".или." ||
         t == ".ή." || t == ".η.";
}
bool is_and_word(std::string_view t) {
  return t == ".and." || t == ".et." || t == ".y." || t == ".и." || t == ".και.";
}
bool is_not_word(std::string_view t) {
  return t == ".not." || t == ".non." || t == ".no." || t == ".не." || t == ".όχι." ||
         t == ".οχι.";
}

bool is_dotted_connective(std::string_view text) {
  return is_or_word(text) || is_and_word(text) || is_not_word(text);
}

TolvoError interpolation_error(std::string_view hole, const TolvoError& inner) {
  // The nesting refusal is about the whole query; quoting every enclosing
  // hole around it would make the message grow with the depth.
  if (inner.kind == ErrorKind::Parse && inner.message == kNestingMessage && !inner.hint &&
      !inner.source)
    return inner;
  return parse_error("in '${" + std::string(hole) + "}': " + inner.display());
}

// ---- entry ----------------------------------------------------------------------

std::expected<Query, TolvoError> parse_tokens(std::span<const Token> tokens,
                                              const std::vector<TokenSpan>* spans,
                                              std::vector<Definition> definitions,
                                              std::shared_ptr<Adapter> adapter,
                                              const MacroRunner* macro_runner) {
  Parser p;
  p.tokens = tokens;
  p.definitions = std::move(definitions);
  p.adapter = std::move(adapter);
  p.macro_runner = macro_runner;
  auto result = parse_query(p);
  if (!result) place_parse_error(result.error(), p.pos, spans);
  return result;
}

void place_parse_error(TolvoError& e, std::size_t pos, const std::vector<TokenSpan>* spans) {
  if (e.kind == ErrorKind::Parse && !e.at && spans && !spans->empty())
    e.at = (*spans)[std::min(pos, spans->size() - 1)].start;
}

std::expected<Query, TolvoError> parse_query_text(std::string_view text) {
  auto lexed = tokenize(text);
  if (!lexed) return std::unexpected(std::move(lexed.error()));
  return parse_tokens(lexed->tokens, &lexed->spans, {}, nullptr);
}

std::expected<Parser, TolvoError> nested_parser(const Parser& parent,
                                                std::span<const Token> tokens,
                                                DefinitionTable definitions) {
  if (parent.depth + 1 > kMaxNesting) return fail(std::string(kNestingMessage));
  Parser p;
  p.tokens = tokens;
  p.definitions = std::move(definitions);
  p.adapter = parent.adapter;
  p.macro_runner = parent.macro_runner;
  p.expansion = parent.expansion;
  p.depth = parent.depth + 1;
  p.deepest = p.depth;
  return p;
}

// ---- the top-level grammar ---------------------------------------------------------

namespace {

std::string str(std::uint64_t n) { return std::to_string(n); }

Status check_joins(const Query& q) {
  for (const Branch& b : q.branches) {
    for (const PathItem& item : b.steps) {
      if (max_context_ref_in_item(item) > 0)
        return fail(
            "the first expression drives the join and cannot reference '$*k'; join conditions "
            "belong on the joined expression: 'A <=> B[::x = _::x]'");
    }
  }
  const std::uint64_t joined = q.correlations.size();
  for (const Stage& s : q.stages) {
    std::uint64_t k = max_context_ref_in_stage(s);
    if (k > joined)
      return fail("the pipeline references '$*" + str(k) + "', but only " + str(joined) +
                  " expression(s) are joined");
  }
  std::uint64_t m = 0;
  for (const Query& j : q.correlations) {
    ++m;
    for (const Branch& b : j.branches) {
      for (std::size_t i = 0; i < b.steps.size(); ++i) {
        const PathItem& item = b.steps[i];
        std::uint64_t k = max_context_ref_in_item(item);
        if (k == 0 && !item_reads_capsa(item)) continue;
        if (i + 1 != b.steps.size() || !item.is<Step>())
          return fail("join conditions belong in the joined expression's final step's brackets");
        if (k > m - 1)
          return fail("joined expression #" + str(m) + " references '$*" + str(k) +
                      "'; it may only reference expressions joined before it ('$*1'..'$*" +
                      str(m - 1) + "') \u2014 the driver is '$$'");
      }
      if (!b.steps.empty() && b.steps.back().is<Step>()) {
        bool seen_join = false;
        for (const Predicate& pr : b.steps.back().as<Step>()->predicates) {
          if (pr.positional()) {
            if (seen_join)
              return fail(
                  "positional selection after a join condition is ambiguous \u2014 select before "
                  "the join condition, or in the pipeline");
          } else if (max_context_ref_in_predicate(pr) > 0 || predicate_reads_capsa(pr)) {
            seen_join = true;
          }
        }
      }
    }
    for (const Stage& s : j.stages) {
      if (max_context_ref_in_stage(s) > 0)
        return fail(
            "a joined expression's own pipeline shapes its context before the join and cannot "
            "reference '$*k'; join conditions belong in its final step's brackets");
    }
  }
  return {};
}

bool is_keyed_builtin(std::string_view name) {
  return name == "sort_by" || name == "unique_by" || name == "min_by" || name == "max_by" ||
         name == "top" || name == "bottom" || name == "group";
}

Status check_keyed_stages(const std::vector<Stage>& stages) {
  bool grouped = false;
  for (const Stage& s : stages) {
    if (const AggStage* a = s.as<AggStage>()) {
      if (a->command.name == "group" || a->command.name == "window") grouped = true;
    } else if (const CmdStage* c = s.as<CmdStage>()) {
      if (!grouped && is_keyed_builtin(c->command.name))
        return fail("'" + c->command.name + "' ranks a context: write '@| " + c->command.name +
                    "(\u2026)' (on the plain pipe it works per group, after '@| group')");
    }
  }
  return {};
}

Status check_keyed_commands(const Query& q) {
  TOLVO_CHECK(check_keyed_stages(q.stages));
  for (const Query& j : q.correlations) TOLVO_CHECK(check_keyed_stages(j.stages));
  return {};
}

}  // namespace

std::expected<Query, TolvoError> parse_query(Parser& p) {
  if (p.tokens.empty()) return fail("empty query");
  for (;;) {
    if (at_statement(p, "macro")) {
      TOLVO_CHECK(parse_macro_statement(p));
    } else if (at_statement(p, "def")) {
      TOLVO_CHECK(parse_def_statement(p));
    } else {
      break;
    }
  }
  TOLVO_TRY(Query q, parse_chain(p));
  if (const Token* t = p.peek()) {
    const Token* next = p.peek_at(1);
    if (t->kind == TokenKind::Field && next && next->kind == TokenKind::Name)
      return fail("':" + next->text + "' reads a record's field; a node's property is '::" +
                  next->text + "'");
    return fail("unexpected trailing input at token " + token_debug(*t));
  }
  TOLVO_CHECK(check_joins(q));
  TOLVO_CHECK(check_keyed_commands(q));
  TOLVO_CHECK(check_macro_captures(p, q));
  return q;
}

std::expected<Query, TolvoError> parse_chain(Parser& p) {
  TOLVO_TRY(Query driver, parse_union(p));
  if (p.next_is(TokenKind::Correlate) && driver.correlations.empty())
    driver.join_at = driver.stages.size();
  while (p.next_is(TokenKind::Correlate)) {
    p.advance();
    bool optional = false;
    if (p.next_is(TokenKind::Question)) {
      p.advance();
      optional = true;
    }
    TOLVO_TRY(Query joined, parse_union(p));
    if (!joined.correlations.empty())
      return fail(
          "a joined expression cannot itself carry a correlation \u2014 chains are flat; splice a "
          "chain-carrying fragment at driver position");
    joined.optional = optional;
    driver.correlations.push_back(std::move(joined));
  }
  if (!driver.correlations.empty()) {
    std::vector<Stage>& last = driver.correlations.back().stages;
    for (Stage& s : last) driver.stages.push_back(std::move(s));
    last.clear();
  }
  return driver;
}

Result<std::optional<PathAnchor>> parse_anchor(Parser& p) {
  if (p.next_is(TokenKind::IdAnchorOpen)) {
    p.advance();
    TOLVO_TRY(Expr node, parse_operand(p));
    if (!p.next_is(TokenKind::RParen) || !p.next_is(TokenKind::RParen, 1))
      return fail("expected '))' to close the node-id anchor '((!\u2026))'");
    p.advance();
    p.advance();
    PathAnchor a;
    a.kind = AnchorKind::NodeId;
    a.node = std::move(node);
    return std::optional<PathAnchor>(std::move(a));
  }
  if (p.next_is(TokenKind::MarkOpen)) {
    if (auto form = peek_mark_anchor(p)) {
      for (std::size_t i = 0; i < form->tokens; ++i) p.advance();
      return std::optional<PathAnchor>(std::move(form->anchor));
    }
  }
  return std::optional<PathAnchor>();
}

// ---- scope paths ---------------------------------------------------------------------

std::expected<std::vector<PathItem>, TolvoError> parse_scope_path(std::string_view text) {
  auto lexed = tokenize(text);
  if (!lexed) return std::unexpected(std::move(lexed.error()));
  Parser p;
  p.tokens = lexed->tokens;
  TOLVO_TRY(auto scope, parse_arrow_scope(p));
  if (!p.at_end() || !scope)
    return fail("a scope path ends with its last step: '" + std::string(text) + "'");
  return std::move(*scope);
}

// ---- joins ---------------------------------------------------------------------------

void extract_join_conditions(std::vector<Predicate>& predicates, std::vector<Predicate>& target) {
  std::vector<Predicate> kept;
  for (Predicate& pr : predicates) {
    bool join = !pr.positional() &&
                (max_context_ref_in_predicate(pr) > 0 || predicate_reads_capsa(pr));
    (join ? target : kept).push_back(std::move(pr));
  }
  predicates = std::move(kept);
}

}  // namespace tolvo
