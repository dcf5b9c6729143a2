// Commands read inside operands: calls f(x, …), bare-word commands, their
// operand lists with the option segment, and the value of a bare word.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "core/syntax/catalogue.h"
#include "core/syntax/lexer.h"
#include "core/syntax/parse/parser.h"
#include "core/syntax/parse/pipeline_internal.h"
#include "core/syntax/unparse.h"
#include "core/time/text_digits.h"

namespace tolvo {

namespace {

// A finite float from the whole text; none otherwise.
std::optional<double> read_finite_float(const std::string& text) {
  if (text.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
  // strtod also reads hexadecimal and "inf"/"nan" spellings; only decimal
  // forms are numbers here.
  for (char c : text)
    if (c == 'x' || c == 'X' || c == 'n' || c == 'N' || c == 'i' || c == 'I') return std::nullopt;
  return v;
}

// Digit groups and a decimal comma: "1_000", "1,5"; none when the text is
// not written that way.
std::optional<std::string> normalised_number(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') out.push_back(text[i++]);
  if (i >= text.size() || !is_ascii_digit(text[i])) return std::nullopt;
  bool separator = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (is_ascii_digit(c)) {
      out.push_back(c);
    } else if ((c == ',' || c == '.') && !separator && i + 1 < text.size() && is_ascii_digit(text[i + 1])) {
      separator = true;
      out.push_back('.');
    } else if (c == '_' && i > 0 && is_ascii_digit(text[i - 1]) && i + 1 < text.size() &&
               is_ascii_digit(text[i + 1])) {
      continue;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

bool opens_option_segment(const Parser& p) {
  const Token* t = p.peek();
  if (!t) return false;
  if (t->kind == TokenKind::Name && !t->quoted) {
    if (is_option_name(t->text)) return true;
    if (t->text == "-" && p.next_is(TokenKind::OptEq, 1)) return true;
  }
  if (t->kind == TokenKind::DashDash) {
    const Token* n = p.peek_at(1);
    return n && n->kind == TokenKind::Name && !n->quoted && n->glued;
  }
  return false;
}

Status read_option_segment(Parser& p, const std::string& name, std::vector<CommandArg>& args) {
  CounterScope raised(p.command_args_depth, p.command_args_depth + 1);
  for (;;) {
    const Token* t = p.peek();
    if (t && t->kind == TokenKind::RParen) return {};
    if (t && (t->kind == TokenKind::Semi || t->kind == TokenKind::Comma))
      return fail("the options of '" + name +
                  "' stand last: write the operands before the option segment, '" + name +
                  "(operand; \u2026; -opt --opt=value)'");
    std::string option;
    if (t && t->kind == TokenKind::DashDash) {
      p.advance();
      option = "--";
      const Token* n = p.peek();
      if (n && n->kind == TokenKind::Name && !n->quoted && n->glued) {
        option += n->text;
        p.advance();
      }
    } else if (t && t->kind == TokenKind::Name && !t->quoted && !t->text.empty() &&
               t->text[0] == '-') {
      option = t->text;
      p.advance();
    } else {
      return fail("in the option segment of '" + name +
                  "' every token is an option spelled as in the shell ('-i', '--name=value'); an "
                  "operand stands before the segment");
    }
    ArgOption arg;
    arg.name = option;
    if (p.next_is(TokenKind::OptEq)) {
      p.advance();
      if (option == "-") {
        const Token* n = p.peek();
        if (n && n->kind == TokenKind::Name && n->glued)
          return fail("the void option '-=' of '" + name +
                      "' takes no value; it opens the segment for a numeric flag ('-= -9')");
        continue;
      }
      TOLVO_TRY(Expr value, parse_guarded_term(p));
      arg.value = std::move(value);
    } else if (option == "-") {
      return fail("a lone '-' in the option segment of '" + name +
                  "' is the void option and is written '-='; a numeric flag follows it ('-= -9')");
    }
    args.push_back(CommandArg{std::move(arg)});
  }
}

Result<std::string> csv_delimiter_named(std::string_view text) {
  if (text == "tab") return std::string("\t");
  if (text == "pipe") return std::string("|");
  if (text == "comma") return std::string(",");
  if (text == "semicolon") return std::string(";");
  if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80) return std::string(text);
  return fail("csv takes one delimiter first: csv(\";\"), csv(\"tab\") \u2014 not " +
              debug_quote_text(text));
}

// The call as it should be written, every operand read: a key that was a pipeline in
// parentheses of its own, and no name before a key, except for group, which reads its keys
// back by name (a pipeline there is named "name" when it had none). `names`: the operands of
// group that name the one after them.
std::string advised_call(const std::string& command, const std::vector<CommandArg>& args,
                         const std::vector<bool>& names, const std::vector<bool>& piped) {
  std::string example = command + "(";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (names[i]) continue;
    if (example.back() != '(') example += "; ";
    if (command == "group") {
      const ArgLiteral* name = i > 0 && names[i - 1] ? args[i - 1].as<ArgLiteral>() : nullptr;
      const std::string* text = name ? name->value.if_text() : nullptr;
      if (text) example += *text + " = ";
      else if (piped[i]) example += "name = ";
    }
    const std::string key = unparse_argument(args[i]);
    example += piped[i] && key.front() != '(' ? "(" + key + ")" : key;
  }
  return example + ")";
}

// What refused a form, with the kind of the refusal where it is not one of parsing.
std::string error_text(const TolvoError& error) {
  if (error.kind != ErrorKind::Parse) return error.display();
  return error.message + error.hint.value_or("");
}

// A name before a key of sort_by, top, max_by ... would be read as a text
// compared with the key, the same for every item; only group reads its keys
// back by name. A '|' after a key would end the command's operands: the key is
// a pipeline, which takes parentheses of its own. The call as it should be
// written is advised only when it reads as a call of its own; else the refusal
// says what refuses it.
std::string keyed_refusal(const std::string& command, const std::vector<CommandArg>& args,
                          const std::vector<bool>& names, const std::vector<bool>& piped, bool named) {
  const std::string advice = advised_call(command, args, names, piped);
  const std::expected<Query, TolvoError> advised = parse_query_text("^ @| " + advice);
  if (named) {
    const std::string head = command + " names no keys: write the key alone";
    const std::string tail = "; only group reads its keys back by name";
    if (advised) return head + ", " + advice + tail;
    return head + tail + "; without the name the call is refused too: " + error_text(advised.error());
  }
  const std::string head = "a key that is a pipeline stands in parentheses of its own";
  if (advised) return head + ": " + advice;
  return head + "; so written the call is refused too: " + error_text(advised.error());
}

// The rest of a key that a '|' continued, read as the pipeline it was meant to be, so that the
// advice writes it whole; where it does not read as one, what it fails on.
std::optional<TolvoError> read_piped_key(Parser& p, CommandArg& key) {
  const ArgExpr* expr = key.as<ArgExpr>();
  Result<std::vector<Stage>> stages = parse_expression_pipes(p);
  if (!stages) return std::move(stages.error());
  if (expr == nullptr || stages->empty())
    return parse_error("the key before '|' is " + unparse_argument(key) + ", which no pipeline continues");
  if (!(p.next_is(TokenKind::Semi) || p.next_is(TokenKind::Comma) || p.next_is(TokenKind::RParen)))
    return parse_error("';' or ')' after the key's pipeline");
  PipedExpr whole;
  whole.head = Expr(expr->expr);
  whole.stages = std::move(*stages);
  key = CommandArg{ArgExpr{Expr{std::move(whole)}}};
  return std::nullopt;
}

}  // namespace

Value word_literal(std::string_view text, bool quoted) {
  if (quoted) return Value::make_text(text);
  if (text == "true") return Value::make_bool(true);
  if (text == "false") return Value::make_bool(false);
  if (text == "null") return Value::null();
  if (auto norm = normalised_number(text)) {
    if (auto n = read_signed_int(*norm)) return Value::make_int(*n);
    if (auto f = read_finite_float(*norm)) return Value::make_float(*f);
  }
  if (auto n = read_signed_int(text)) return Value::make_int(*n);
  if (!text.empty() && (is_ascii_digit(text[0]) || text[0] == '+' || text[0] == '-' || text[0] == '.')) {
    if (auto f = read_finite_float(std::string(text))) return Value::make_float(*f);
  }
  return Value::make_text(text);
}

std::optional<std::string> retired_command_message(std::string_view name) {
  if (name == "chars") return std::string("'chars' is retired: write 'cc'");
  if (name == "record" || name == "rec")
    return "'" + std::string(name) + "(\u2026)' is retired: the record is '%(\u2026)'";
  return std::nullopt;
}

bool is_environment_command(std::string_view name) {
  std::size_t colon = name.find(':');
  return colon != std::string_view::npos && colon != 0 && colon + 1 != name.size();
}

Result<Command> parse_command_call(Parser& p, std::string name) {
  if (!is_environment_command(name)) {
    if (auto retired = retired_command_message(name)) return fail(*retired);
  }
  Command command;
  command.name = name;
  if (!p.next_is(TokenKind::LParen)) {
    TOLVO_CHECK(check_call(command));
    return command;
  }
  p.advance();
  std::vector<bool> names, piped;
  bool named = false;
  {
    const bool group = name == "group";
    const bool keyed = builtin_is_keyed(name);
    CounterScope raised(p.command_args_depth, p.command_args_depth + (group ? 0 : 1));
    // A keyed call written with a name before a key, or a pipeline as a key, is read to its end
    // and then refused with the call as it should be written.
    if (!p.next_is(TokenKind::RParen)) {
      for (;;) {
        if (opens_option_segment(p)) {
          TOLVO_CHECK(read_option_segment(p, name, command.args));
          break;
        }
        const Token* t = p.peek();
        const std::size_t before = command.args.size();
        if (keyed && !group && t && t->kind == TokenKind::Name && p.next_is(TokenKind::Eq, 1)) {
          named = true;
          p.advance();
          p.advance();
          TOLVO_TRY(CommandArg key, parse_field_value(p));
          command.args.push_back(std::move(key));
        } else if (group) {
          TOLVO_CHECK(parse_record_field(p, command.args, false));
        } else if (name == "csv" && command.args.empty() && t && t->kind == TokenKind::Name &&
                   t->quoted) {
          TOLVO_TRY(std::string delimiter, csv_delimiter_named(t->text));
          p.advance();
          command.args.push_back(CommandArg{ArgNamed{"delimiter", Value::make_text(delimiter)}});
        } else {
          TOLVO_TRY(CommandArg arg, parse_field_value(p));
          command.args.push_back(std::move(arg));
        }
        names.resize(command.args.size(), false);
        piped.resize(command.args.size(), false);
        if (command.args.size() - before == 2) names[before] = true;
        if (keyed && p.next_is(TokenKind::Pipe)) {
          piped.back() = true;
          const std::string key = unparse_argument(command.args.back());
          if (std::optional<TolvoError> unread = read_piped_key(p, command.args.back()))
            return fail("a key that is a pipeline stands in parentheses of its own, and the one after " + key +
                        " does not read: " + error_text(*unread));
        }
        if (!p.next_is(TokenKind::Semi) && !p.next_is(TokenKind::Comma)) break;
        p.advance();
      }
    }
  }
  const bool refused = named || std::find(piped.begin(), piped.end(), true) != piped.end();
  TOLVO_CHECK(expect_kind(p, TokenKind::RParen, "')' to close the command's operands"));
  if (refused) return fail(keyed_refusal(name, command.args, names, piped, named));
  TOLVO_CHECK(check_call(command));
  return command;
}

Result<Expr> parse_bare_command(Parser& p, std::string name) {
  if (!is_environment_command(name) && !find_builtin(name) && !retired_command_message(name))
    return fail("'" + name + "' is not a command; a bare word in a body names one: quote a string \"" +
                name + "\"");
  Command command;
  if (is_environment_command(name) && p.next_is(TokenKind::LParen)) {
    TOLVO_TRY(command, parse_command_call(p, std::move(name)));
  } else {
    command.name = std::move(name);
  }
  TOLVO_TRY(Stage stage, check_command(p, std::move(command)));
  PipedExpr piped;
  piped.head = Expr{SeedExpr{}};
  piped.stages.push_back(std::move(stage));
  TOLVO_TRY(std::vector<Stage> more, parse_expression_pipes(p));
  for (Stage& s : more) piped.stages.push_back(std::move(s));
  return Expr{std::move(piped)};
}

}  // namespace tolvo
