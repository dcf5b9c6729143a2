// Interpolation holes: the text of one `${…}` hole into a piece of an
// interpolated string.
#include <algorithm>

#include "core/encoding/decoders.h"
#include "core/syntax/lexer.h"
#include "core/syntax/parse/internal.h"

namespace tolvo {

namespace {

std::string hole_prefix(std::string_view hole) { return "in '${" + std::string(hole) + "}': "; }

// Where a glued ':-' or ':?' stands at bracket depth 0 outside quotes.
std::optional<std::size_t> find_option(std::string_view hole) {
  int depth = 0;
  for (std::size_t i = 0; i < hole.size(); ++i) {
    char c = hole[i];
    if (c == '"' || c == '\'' || c == '`') {
      char close = c;
      for (++i; i < hole.size() && hole[i] != close; ++i)
        if (close != '\'' && hole[i] == '\\') ++i;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') --depth;
    if (c == ':' && depth == 0 && i + 1 < hole.size()) {
      if (hole[i + 1] == ':') {
        while (i + 1 < hole.size() && hole[i + 1] == ':') ++i;
        continue;
      }
      if (hole[i + 1] == '-' || hole[i + 1] == '?') return i;
    }
  }
  return std::nullopt;
}

bool ends_in_space(std::string_view text) {
  std::u32string cps = to_u32(text);
  return !cps.empty() && is_query_space(cps.back());
}

Result<Expr> parse_hole_side(Parser& p, std::string_view side, std::string_view hole,
                             bool bare_words_are_values) {
  auto lexed = tokenize(side);
  if (!lexed) return std::unexpected(interpolation_error(hole, lexed.error()));
  int depth = 0;
  for (const Token& t : lexed->tokens) {
    if (t.kind == TokenKind::LParen) ++depth;
    if (t.kind == TokenKind::RParen) --depth;
    if (t.kind == TokenKind::Pipe && depth == 0)
      return fail(hole_prefix(hole) +
                  "a bash operator and a pipe tail are one or the other in a hole (parenthesize "
                  "the piped expression)");
  }
  TOLVO_TRY(Parser nested, nested_parser(p, lexed->tokens, p.definitions));
  nested.body_params = p.body_params;
  nested.command_args_depth = bare_words_are_values ? 1 : 0;
  auto expr = parse_operand(nested);
  if (!expr) return std::unexpected(interpolation_error(hole, expr.error()));
  if (!nested.at_end())
    return fail(hole_prefix(hole) + "each side of ':?' / ':-' holds one value expression");
  absorb_levels(p, nested);
  return std::move(*expr);
}

}  // namespace

Result<InterpPiece> parse_interpolation_hole(Parser& p, std::string_view hole) {
  InterpPiece piece;
  if (auto at = find_option(hole)) {
    std::string option(hole.substr(*at, 2));
    std::string_view left = hole.substr(0, *at);
    if (left.empty() || ends_in_space(left))
      return fail(hole_prefix(hole) + "'" + option + "' glues to its expression (`${expr" + option +
                  "...}`)");
    std::string_view right = hole.substr(*at + 2);
    TOLVO_TRY(Expr expr, parse_hole_side(p, left, hole, false));
    piece.expr = std::move(expr);
    if (option == ":?") {
      piece.kind = InterpPieceKind::Strict;
      std::string message(encoding_detail::trim_white_space(right));
      if (!message.empty()) piece.message = std::move(message);
      return piece;
    }
    piece.kind = InterpPieceKind::Default;
    TOLVO_TRY(Expr fallback, parse_hole_side(p, right, hole, true));
    piece.fallback = std::move(fallback);
    return piece;
  }
  auto lexed = tokenize(hole);
  if (!lexed) return std::unexpected(interpolation_error(hole, lexed.error()));
  TOLVO_TRY(Parser nested, nested_parser(p, lexed->tokens, p.definitions));
  nested.body_params = p.body_params;
  auto expr = parse_operand(nested);
  if (!expr) return std::unexpected(interpolation_error(hole, expr.error()));
  auto tail = parse_expression_pipes(nested);
  if (!tail) return std::unexpected(interpolation_error(hole, tail.error()));
  if (!nested.at_end())
    return fail(hole_prefix(hole) +
                "an interpolation hole holds one value expression (with an optional pipe tail or "
                "glued ':?' / ':-')");
  absorb_levels(p, nested);
  piece.kind = InterpPieceKind::Value;
  if (tail->empty()) {
    piece.expr = std::move(*expr);
  } else {
    piece.expr = Expr{PipedExpr{std::move(*expr), std::move(*tail)}};
  }
  return piece;
}

}  // namespace tolvo
