#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/syntax/lexer.h"

namespace tolvo {
namespace {

std::string dump(const std::vector<Token>& tokens) {
    std::string out;
    for (const auto& t : tokens) {
        if (!out.empty()) out += " · ";
        out += token_debug(t);
    }
    return out;
}

std::string dump_spans(const std::vector<TokenSpan>& spans) {
    std::string out;
    for (const auto& s : spans) {
        if (!out.empty()) out += " ";
        out += std::to_string(s.start) + "-" + std::to_string(s.end);
    }
    return out;
}

// Short forms of the frequent diagnostic texts.
std::string N(const std::string& text, bool glued = false) {
    return token_debug(Token::name(text, false, glued));
}
std::string Q(const std::string& text, bool glued = false) {
    return token_debug(Token::name(text, true, glued));
}

struct TokenCase {
    const char* query;
    std::string expected;
};

class TokenTable : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenTable, Lexes) {
    const auto& c = GetParam();
    auto r = tokenize(c.query);
    ASSERT_TRUE(r.has_value()) << c.query << ": " << r.error().display();
    EXPECT_EQ(dump(r->tokens), c.expected) << "query: " << c.query;
    EXPECT_EQ(r->tokens.size(), r->spans.size());
}

const std::string G = " · ";

INSTANTIATE_TEST_SUITE_P(
    Lexer, TokenTable,
    ::testing::Values(
        TokenCase{"", ""},
        TokenCase{"   \t\n", ""},
        TokenCase{"a > b", N("a") + G + "Gt { spaced: true, before: true }" + G + N("b")},
        TokenCase{"a>b", N("a") + G + "Gt { spaced: false, before: false }" + G + N("b", true)},
        TokenCase{"a >b", N("a") + G + "Gt { spaced: false, before: true }" + G + N("b", true)},
        TokenCase{">>?", "FollowingSiblings('?')"},
        TokenCase{">> ?", "FollowingSiblings(' ')" + G + "Question { spaced: true }"},
        TokenCase{"<<!", "PrecedingSiblings('!')"},
        TokenCase{";;-?", "FollowingSiblings('?')"},
        TokenCase{"-;;", "PrecedingSiblings(' ')"},
        TokenCase{";- -;", "NextSibling" + G + "PrevSibling"},
        TokenCase{"((3))", "Dollar" + G + "Dollar" + G + N("3", true)},
        TokenCase{"((0))", "Driver"},
        TokenCase{"(())", "Caret"},
        TokenCase{"((.2))", "MarkOpen" + G + N("2", true) + G + "RParen"},
        TokenCase{"((*))", "MarkOpen" + G + "At" + G + "RParen"},
        TokenCase{"((@who))", "MarkOpen" + G + "At" + G + N("who", true) + G + "RParen"},
        TokenCase{"((lbl))", "MarkOpen" + G + N("lbl", true) + G + "RParen"},
        TokenCase{"((!", "IdAnchorOpen"},
        TokenCase{"(2)", "Dollar" + G + N("2", true)},
        TokenCase{"(.who)", "Dollar" + G + N(".who", true)},
        TokenCase{"(-) (.) (_)", "Dollar" + G + N("-", true) + G + "Dollar" + G + N(".", true) + G +
                                     "Dollar" + G + N("_", true)},
        TokenCase{"(,nm)", "Dollar" + G + N("nm", true)},
        TokenCase{"(*) (*-) (*.)", "At" + G + N("*", true) + G + "At" + G + N("-", true) + G + "At" +
                                       G + N(".", true)},
        TokenCase{"(=frag)", "Amp" + G + N("frag", true)},
        TokenCase{"(=frag!)", "Amp" + G + N("frag", true) + G + "Bang"},
        TokenCase{"f(2)", N("f") + G + "LParen" + G + N("2", true) + G + "RParen"},
        TokenCase{"(a b)", "LParen" + G + N("a", true) + G + N("b") + G + "RParen"},
        TokenCase{"$$.", "MarkOpen" + G + N(".", true) + G + "RParen"},
        TokenCase{"$$.name", "MarkOpen" + G + N("name", true) + G + "RParen"},
        TokenCase{"$$3", "Dollar" + G + "Dollar" + G + N("3", true)},
        TokenCase{"$$_a", "Dollar" + G + "Dollar" + G + N("_a", true)},
        TokenCase{"a == b", N("a") + G + "MatchEq" + G + N("b")},
        TokenCase{"a !== b", N("a") + G + "NotMatchEq" + G + N("b")},
        TokenCase{"a != b", N("a") + G + "Ne" + G + N("b")},
        TokenCase{"a <= b", N("a") + G + "Le" + G + N("b")},
        TokenCase{"a >= b", N("a") + G + "Ge" + G + N("b")},
        TokenCase{"a ?= b", N("a") + G + "QuestionEq" + G + N("b")},
        TokenCase{"a ?? b", N("a") + G + "Coalesce" + G + N("b")},
        TokenCase{"a *= b", N("a") + G + "Contains" + G + N("b")},
        TokenCase{"a && b", N("a") + G + "AmpAmp" + G + N("b")},
        TokenCase{"a || b", N("a") + G + "PipePipe" + G + N("b")},
        TokenCase{"a =", N("a") + G + "Eq"},
        TokenCase{"= x", "Eq" + G + N("x")},
        TokenCase{"=x", "Eq" + G + N("x", true)},
        TokenCase{"--name=value", "DashDash" + G + N("name", true) + G + "OptEq" + G +
                                      N("value", true)},
        TokenCase{"-n=3", N("-n") + G + "OptEq" + G + N("3", true)},
        TokenCase{"-=x", N("-") + G + "OptEq" + G + N("x", true)},
        TokenCase{"1,5", N("1,5")},
        TokenCase{"f(a, b)", N("f") + G + "LParen" + G + N("a", true) + G + "Comma" + G + N("b") + G +
                                 "RParen"},
        TokenCase{"2024-05-01T10:30:00", N("2024-05-01T10:30:00")},
        TokenCase{"2024-05-01T10:30:00Z", N("2024-05-01T10:30:00Z")},
        TokenCase{"a:b", N("a") + G + "Field" + G + N("b", true)},
        TokenCase{"x:.name", N("x") + G + "Capsa(\".name\")"},
        TokenCase{"x:@.v x:%.v x:%%.v", N("x") + G + "Capsa(\"@.v\")" + G + N("x") + G +
                                            "Capsa(\"%.v\")" + G + N("x") + G + "Capsa(\"%%.v\")"},
        TokenCase{"x:.", N("x") + G + "Capsa(\".\")"},
        TokenCase{"x:(*.)", N("x") + G + "Capsa(\"@.\")"},
        TokenCase{"x :.name", N("x") + G + "Colon { spaced: false }" + G + N(".name", true)},
        TokenCase{"a : b", N("a") + G + "Colon { spaced: true }" + G + N("b")},
        TokenCase{"(:a&b)", "Lt { spaced: false, before: true }" + G + N("a", true) + G + "Amp" + G +
                                N("b", true) + G + "Gt { spaced: false, before: false }"},
        TokenCase{"(:)", "Lt { spaced: false, before: true }" + G + "Gt { spaced: false, before: false }"},
        TokenCase{"(:a = b)", "LParen" + G + "Field" + G + N("a", true) + G + "Eq" + G +
                                  N("b") + G + "RParen"},
        TokenCase{"(?x)", "LBracket" + G + N("x", true) + G + "RBracket"},
        TokenCase{"[(?x)]", "LBracket" + G + "LBracket" + G + N("x", true) + G + "RBracket" + G +
                                "RBracket"},
        TokenCase{"a .(", N("a") + G + N(".") + G + "LParen"},
        TokenCase{"(/a\\/b/i)", "Regex(\"(?i)a/b\")"},
        TokenCase{"(/a.b/)", "Regex(\"a.b\")"},
        TokenCase{"(/a\\d/)", "Regex(\"a\\\\d\")"},
        TokenCase{"(/a/ix)", "Regex(\"(?ix)a\")"},
        TokenCase{"(/a/q)", "LParen" + G + "Slash" + G + N("a", true) + G + "Slash" + G +
                                N("q", true) + G + "RParen"},
        TokenCase{"/(/x/i)", "Slash" + G + "LParen" + G + "Slash" + G + N("x", true) + G + "Slash" + G +
                                 N("i", true) + G + "RParen"},
        TokenCase{"/(/x/)", "Slash" + G + "Regex(\"x\")"},
        TokenCase{"x(/a/)", N("x") + G + "LParen" + G + "Slash" + G + N("a", true) + G + "Slash" + G +
                                "RParen"},
        TokenCase{"| s/a\\/b/c/gi", "Pipe" + G + "Subst { pattern: \"a/b\", replacement: \"c\", mods: \"gi\" }"},
        TokenCase{"|s/a\\d/x/", "Pipe" + G + "Subst { pattern: \"a\\\\d\", replacement: \"x\", mods: \"\" }"},
        TokenCase{"s/a/b/", N("s") + G + "Slash" + G + N("a", true) + G +
                                "Slash" + G + N("b", true) + G + "Slash"},
        TokenCase{"\"a${x}b\"", "Interp([Text(\"a\"), Hole(\"x\"), Text(\"b\")])"},
        TokenCase{"\"${x}\"", "Interp([Hole(\"x\")])"},
        TokenCase{"\"ab\"", Q("ab")},
        TokenCase{"\"\"", Q("")},
        TokenCase{"x\"ab\"", N("x") + G + Q("ab", true)},
        TokenCase{"\"a\\\"b\"", Q("a\"b")},
        TokenCase{"\"a\\nb\"", Q("a\\nb")},
        TokenCase{"\"a\\$b\\(c\\\\d\\`e\"", Q("a$b(c\\d`e")},
        TokenCase{"\"(,)\"", "Interp([Hole(\"\")])"},
        TokenCase{"\"(,f(x))!\"", "Interp([Hole(\"f(x)\"), Text(\"!\")])"},
        TokenCase{"\"${f('}')}\"", "Interp([Hole(\"f('}')\")])"},
        TokenCase{"\"${ {a} }\"", "Interp([Hole(\" {a} \")])"},
        TokenCase{"'a b'", Q("a b")},
        TokenCase{"'a\\b'", Q("a\\b")},
        TokenCase{"`ls ${d}`", "Shell([Text(\"ls \"), Hole(\"d\")])"},
        TokenCase{"`a\\`b`", "Shell([Text(\"a`b\")])"},
        TokenCase{"(;echo (a) \")\" \\) x)", "Shell([Text(\"echo (a) \\\")\\\" ) x\")])"},
        TokenCase{"(;echo ${x})", "Shell([Text(\"echo \"), Hole(\"x\")])"},
        TokenCase{"(;)", "Shell([])"},
        TokenCase{"(+3;5)", "Quant { min: 3, max: Some(5) }"},
        TokenCase{"(+3;)", "Quant { min: 3, max: None }"},
        TokenCase{"{2;}", "Quant { min: 2, max: None }"},
        TokenCase{"{3}", "Quant { min: 3, max: Some(3) }"},
        TokenCase{"{ 2 ; 5 }", "Quant { min: 2, max: Some(5) }"},
        TokenCase{"(+a)", "LParen" + G + N("+a", true) + G + "RParen"},
        TokenCase{"/ // \\ \\\\", "Slash" + G + "SlashSlash" + G + "Backslash" + G + "BackslashBackslash"},
        TokenCase{"/.. /...", "Backslash" + G + "BackslashBackslash"},
        TokenCase{"/..-->x", "Backslash" + G + "Resolve" + G + N("x", true)},
        TokenCase{"/..x", "Slash" + G + N("..x", true)},
        TokenCase{"a/../b", N("a") + G + "Backslash" + G + "Slash" + G + N("b", true)},
        TokenCase{"a../b", N("a") + G + N("..", true) + G + "Slash" + G + N("b", true)},
        TokenCase{"/@label", "Slash" + G + N("@label", true)},
        TokenCase{"//@x-y", "SlashSlash" + G + N("@x-y", true)},
        TokenCase{"@x", "At" + G + N("x", true)},
        TokenCase{" @(1)", "At" + G + "LParen" + G + N("1", true) + G + "RParen"},
        TokenCase{"(@(1)", "LParen" + G + "At" + G + "LParen" + G + N("1", true) + G + "RParen"},
        TokenCase{"*(1)", "At" + G + "LParen" + G + N("1", true) + G + "RParen"},
        TokenCase{"a*(1)", N("a*") + G + "LParen" + G + N("1", true) + G + "RParen"},
        TokenCase{"a *__ b", N("a") + G + "At" + G + "Pipe" + G + N("b")},
        TokenCase{"a ,__ b", N("a") + G + "Dollar" + G + "Pipe" + G + N("b")},
        TokenCase{"a __ b", N("a") + G + "Pipe" + G + N("b")},
        TokenCase{"__x", N("__x")},
        TokenCase{"a +| b +|! c", N("a") + G + "AppendPipe { overwrite: false }" + G + N("b") + G +
                                      "AppendPipe { overwrite: true }" + G + N("c")},
        TokenCase{"+__! +__", "AppendPipe { overwrite: true }" + G + "AppendPipe { overwrite: false }"},
        TokenCase{" %(a)", "Percent" + G + "LParen" + G + N("a", true) + G + "RParen"},
        TokenCase{" %%(a)", "Percent" + G + "Percent" + G + "LParen" + G + N("a", true) + G + "RParen"},
        TokenCase{".name%(a)", N(".name") + G + "Percent" + G + "LParen" + G + N("a", true) + G + "RParen"},
        TokenCase{"(%(a)", "LParen" + G + "Percent" + G + "LParen" + G + N("a", true) + G + "RParen"},
        TokenCase{"%+ %", "PercentPlus" + G + "Percent"},
        TokenCase{"a & b", N("a") + G + "Amp" + G + N("b")},
        TokenCase{"-> <- -- :- -:", "ArrowOut" + G + "ArrowIn" + G + "DashDash" + G + "ArrowOut" + G +
                                        "ArrowIn"},
        TokenCase{"--> :-- <-- --: => <=> :=:", "Resolve" + G + "Resolve" + G + "ReverseResolve" + G +
                                                    "ReverseResolve" + G + "ValueMatch" + G +
                                                    "Correlate" + G + "Correlate"},
        TokenCase{"<-5", "Lt { spaced: false, before: true }" + G + N("-5", true)},
        TokenCase{"<--5", "ArrowIn" + G + N("-5", true)},
        TokenCase{"a<b", N("a") + G + "Lt { spaced: false, before: false }" + G + N("b", true)},
        TokenCase{"a < b", N("a") + G + "Lt { spaced: true, before: true }" + G + N("b")},
        TokenCase{"-5 -name", N("-5") + G + N("-name")},
        TokenCase{"a-b-->c", N("a-b") + G + "Resolve" + G + N("c", true)},
        TokenCase{"a-;b", N("a") + G + "PrevSibling" + G + N("b", true)},
        TokenCase{"$-:x", "Dollar" + G + N("-", true) + G + "Field" + G + N("x", true)},
        TokenCase{":: ::: ::::", "ColonColon" + G + "ColonColonColon" + G + "SemiSemiSemi"},
        TokenCase{":::@name", "ColonColonColon" + G + N("@name", true)},
        TokenCase{":::%k-1", "ColonColonColon" + G + N("%k-1", true)},
        TokenCase{"# ^ $ ! ;", "Hash" + G + "Caret" + G + "Dollar" + G + "Bang" + G + "Semi"},
        TokenCase{"_ _::p _/c", "Driver" + G + "Driver" + G + "ColonColon" + G + N("p", true) + G +
                                    "Driver" + G + "Slash" + G + N("c", true)},
        TokenCase{"$_", "Dollar" + G + N("_", true)},
        TokenCase{"a ?", N("a") + G + "Question { spaced: true }"},
        TokenCase{"a?", N("a") + G + "Question { spaced: false }"},
        TokenCase{"(a)]", "LParen" + G + N("a", true) + G + "RParen" + G + "RBracket"},
        TokenCase{"1_000 -3.5 1.5e3", N("1_000") + G + N("-3.5") + G + N("1.5e3")},
        TokenCase{"x*y", N("x*y")},
        TokenCase{"héllo/wörld", N("héllo") + G + "Slash" + G + N("wörld", true)},
        TokenCase{"名前/٣", N("名前") + G + "Slash" + G + N("٣", true)},
        TokenCase{"a\u3000b", N("a") + G + N("b")}));

TEST(Lexer, SpansCountCharacters) {
    struct Case {
        const char* query;
        const char* spans;
    };
    const Case cases[] = {
        {"é/x", "0-1 1-2 2-3"},
        {"((3))", "0-5 0-5 0-5"},
        {"a > b", "0-1 2-3 4-5"},
        {"$$.name/x", "0-7 0-7 0-7 7-8 8-9"},
        {"x:(*.)", "0-1 1-6"},
        {" %%(a)", "1-3 1-3 3-4 4-5 5-6"},
        {"\"a${x}b\" 'ü'", "0-8 9-12"},
        {"a *__ b", "0-1 2-5 2-5 6-7"},
        {":::@nm", "0-6 0-6"},
        {"| s/a/b/g", "0-1 2-9"},
        {"(:a)", "0-2 2-3 3-4"},
    };
    for (const auto& c : cases) {
        auto r = tokenize(c.query);
        ASSERT_TRUE(r.has_value()) << c.query;
        EXPECT_EQ(dump_spans(r->spans), c.spans) << c.query;
    }
}

struct ErrorCase {
    const char* query;
    ErrorKind kind;
    std::string message;
};

class LexRefusals : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(LexRefusals, Refuses) {
    const auto& c = GetParam();
    auto r = tokenize(c.query);
    ASSERT_FALSE(r.has_value()) << c.query << " lexed as " << dump(r->tokens);
    const auto& e = r.error();
    EXPECT_EQ(e.kind, c.kind) << c.query;
    EXPECT_FALSE(e.at.has_value());
    EXPECT_FALSE(e.hint.has_value());
    EXPECT_EQ(e.source, nullptr);
    std::string word = c.kind == ErrorKind::Lex ? "lex error: " : "not yet supported: ";
    EXPECT_EQ(e.display(), word + c.message) << c.query;
}

constexpr ErrorKind L = ErrorKind::Lex;

INSTANTIATE_TEST_SUITE_P(
    Lexer, LexRefusals,
    ::testing::Values(
        ErrorCase{"a==b", L, "'==' is an operator and takes a space on both sides: write ' == '"},
        ErrorCase{"a ==b", L, "'==' is an operator and takes a space on both sides: write ' == '"},
        ErrorCase{"a!= b", L, "'!=' is an operator and takes a space on both sides: write ' != '"},
        ErrorCase{"a !==b", L, "'!==' is an operator and takes a space on both sides: write ' !== '"},
        ErrorCase{"a <=b", L, "'<=' is an operator and takes a space on both sides: write ' <= '"},
        ErrorCase{"a>= b", L, "'>=' is an operator and takes a space on both sides: write ' >= '"},
        ErrorCase{"a ?=b", L, "'?=' is an operator and takes a space on both sides: write ' ?= '"},
        ErrorCase{"a?" "?b", L, "'?\?' is an operator and takes a space on both sides: write ' ?\? '"},
        ErrorCase{"a*=b", L, "'*=' is an operator and takes a space on both sides: write ' *= '"},
        ErrorCase{"a&&b", L, "'&&' is an operator and takes a space on both sides: write ' && '"},
        ErrorCase{"a ||b", L, "'||' is an operator and takes a space on both sides: write ' || '"},
        ErrorCase{"x =y", L, "'=' is an operator and takes a space on both sides: write ' = '"},
        ErrorCase{"x= y", L, "'=' is an operator and takes a space on both sides: write ' = '"},
        ErrorCase{"a !~ b", L, "'!~' is retired: the pattern comparison is '!==' ('!== (/…/)')"},
        ErrorCase{"a =~ b", L, "'=~' is retired: the pattern comparison is '==' ('== (/…/)')"},
        ErrorCase{"a <~ b", L, "'<~' is retired: write '<--'"},
        ErrorCase{"a ~> b", L, "'~>' is retired: write '-->'"},
        ErrorCase{"~(a)", L, "'~(…)' is retired: the regex literal is '(/…/)'"},
        ErrorCase{"a ~ b", L, "'~' is not an operator: the regex literal is '(/…/)', the resolution '-->'"},
        ErrorCase{"a;;;b", L, "';;;' is retired: adapter metadata is '::::'"},
        ErrorCase{"a::;b", L, "'::;' is retired: adapter metadata is '::::'"},
        ErrorCase{"$$_", L, "'$$_' is retired: the served node is '_' ('_::prop', '_/child')"},
        ErrorCase{"$$_/x", L, "'$$_' is retired: the served node is '_' ('_::prop', '_/child')"},
        ErrorCase{"$$/x", L, "a bare '$$' is retired: the served node is '_' ('_::prop', '_/child')"},
        ErrorCase{"$$::p", L, "a bare '$$' is retired: the served node is '_' ('_::prop', '_/child')"},
        ErrorCase{"$$_2", L, "'$$_N' is retired: the join's N-th node is '$$N'"},
        ErrorCase{"((_))", L, "'((_))' and '((_N))' are retired: the served node is '((0))', the joined '((N))'"},
        ErrorCase{"((_3))", L, "'((_))' and '((_N))' are retired: the served node is '((0))', the joined '((N))'"},
        ErrorCase{"(;3;5)", L, "the rounded quantifier is (+m;n) — (;…) is the shell literal"},
        ErrorCase{"(;7)", L, "the rounded quantifier is (+m;n) — (;…) is the shell literal"},
        ErrorCase{"f(a,b)", L, "a comma separator is followed by a space — 'f(a, b)' — or write the separator ';' ('f(a; b)')"},
        ErrorCase{"a ,_ b", L, "a comma separator is followed by a space — 'f(a, b)' — or write the separator ';' ('f(a; b)')"},
        ErrorCase{"x%(a)", L, "a record sigil follows whitespace or a push dot: write ' %(…)' or '.name%(…)'"},
        ErrorCase{"a..b%(a)", L, "a record sigil follows whitespace or a push dot: write ' %(…)' or '.name%(…)'"},
        ErrorCase{"x@(1)", L, "a list literal follows whitespace: write ' @(…)'"},
        ErrorCase{"(?a]", L, "a '(?' predicate closes with ')', not ']'"},
        ErrorCase{"(:a]", L, "a '(:' trait closes with ')', not ']'"},
        ErrorCase{"(:a>", L, "a '(:' trait closes with ')', not '>'"},
        ErrorCase{"'abc", L, "unterminated quoted name ('…)"},
        ErrorCase{"1,000,000", L, "'1,000,…': a thousands separator is written '_' (1_000_000); '.' and ',' are the decimal point"},
        ErrorCase{"1.5,3", L, "'1.5,…': a thousands separator is written '_' (1_000_000); '.' and ',' are the decimal point"},
        ErrorCase{"a.(", L, "a push dot is never glued to a name: write `a .(…)` (glued, the dot is part of the name)"},
        ErrorCase{"}", ErrorKind::Unsupported, "operator '}' is not implemented yet"},
        ErrorCase{"a\x01", ErrorKind::Unsupported, "operator '\x01' is not implemented yet"},
        ErrorCase{"a \xff", ErrorKind::Unsupported, "operator '\xef\xbf\xbd' is not implemented yet"},
        // the literal readers
        ErrorCase{"\"abc", L, "unterminated quoted name (\"…)"},
        ErrorCase{"`abc", L, "unterminated quoted name (\"…)"},
        ErrorCase{"\"a${x\"", L, "unterminated interpolation '${…' (missing '}')"},
        ErrorCase{"\"a(,x\"", L, "unterminated interpolation '(,…' (missing ')')"},
        ErrorCase{"\"${ }\"", L, "empty interpolation '${}'"},
        ErrorCase{"\"${}\"", L, "empty interpolation '${}'"},
        ErrorCase{"(;echo (a)", L, "unterminated shell literal '(;…)': no balancing ')'"},
        ErrorCase{"(;echo \")", L, "unterminated shell literal '(;…)': no balancing ')'"},
        ErrorCase{"(;echo ${x)", L, "unterminated interpolation '${…' (missing '}')"},
        ErrorCase{"| s/a/b", L, "unterminated substitution 's/pat/repl/'"},
        ErrorCase{"{2,5}", L, "the comma is retired in a quantifier: write {m;n} (rounded (+m;n))"},
        ErrorCase{"{x}", L, "malformed quantifier '{…}': write {n}, {m;n}, or {m;}"},
        ErrorCase{"{2", L, "malformed quantifier '{…}': write {n}, {m;n}, or {m;}"},
        ErrorCase{"{;3}", L, "malformed quantifier '{…}': write {n}, {m;n}, or {m;}"},
        ErrorCase{"{99999999999999999999}", L, "malformed quantifier '{…}': write {n}, {m;n}, or {m;}"},
        ErrorCase{"(+;3)", L, "malformed quantifier '(+…)': write (+m;n), or (+m;) for an open end"}));

TEST(Lexer, QuantifierBoundsReachU64) {
    auto r = tokenize("{0;18446744073709551615}");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(token_debug(r->tokens.at(0)), "Quant { min: 0, max: Some(18446744073709551615) }");
}

TEST(Lexer, TokenizeTokensDropsSpans) {
    auto r = tokenize_tokens("a/b");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(dump(*r), N("a") + G + "Slash" + G + N("b", true));
    EXPECT_FALSE(tokenize_tokens("a==b").has_value());
}

TEST(Lexer, OptionNames) {
    EXPECT_TRUE(is_option_name("-n"));
    EXPECT_TRUE(is_option_name("-name-x_1"));
    EXPECT_TRUE(is_option_name("-ü"));
    EXPECT_FALSE(is_option_name("-"));
    EXPECT_FALSE(is_option_name("-5"));
    EXPECT_FALSE(is_option_name("--name"));
    EXPECT_FALSE(is_option_name("n"));
    EXPECT_FALSE(is_option_name("-a.b"));
}

TEST(Lexer, CharacterClasses) {
    EXPECT_TRUE(is_name_char(U'é'));
    EXPECT_TRUE(is_name_char(U'Ⅻ'));  // Nl
    EXPECT_TRUE(is_name_char(U'½'));  // No
    EXPECT_TRUE(is_name_char(U'*'));
    EXPECT_FALSE(is_name_char(U'@'));
    EXPECT_FALSE(is_name_char(U'€'));
    EXPECT_TRUE(is_query_space(U'\u00A0'));
    EXPECT_TRUE(is_query_space(U'\u2028'));
    EXPECT_FALSE(is_query_space(U'\u200B'));  // not White_Space
}

// Hostile inputs: long texts, deep nesting, invalid UTF-8. The lexer must
// answer (tokens or an error) without crashing or recursing.
TEST(Lexer, HostileInputsNeverCrash) {
    std::vector<std::string> inputs = {
        std::string(1'000'000, '('),
        std::string(1'000'000, ')'),
        std::string(200'000, '[') + std::string(200'000, ']'),
        std::string(500'000, 'a'),
        "\"" + std::string(300'000, '$') + "{",
        "(;" + std::string(300'000, '('),
        "(:" + std::string(300'000, '('),
        "(+" + std::string(300'000, '1'),
        std::string("\xc3\x28\xa0\xa1\xe2\x28\xa1\xf0\x28\x8c\xbc\xed\xa0\x80\xf8\x88\x80\x80\x80"),
        std::string("a\0b", 3),
        "(;a\0b)",
    };
    std::string all_bytes;
    for (int i = 0; i < 256; ++i) all_bytes.push_back(static_cast<char>(i));
    inputs.push_back(all_bytes);
    for (int rep = 0; rep < 4; ++rep) all_bytes += all_bytes;
    inputs.push_back(all_bytes);
    for (const auto& in : inputs) {
        auto r = tokenize(in);
        if (r) EXPECT_EQ(r->tokens.size(), r->spans.size());
        else EXPECT_FALSE(r.error().message.empty());
    }
    auto deep = tokenize(std::string(1'000'000, '('));
    ASSERT_TRUE(deep.has_value());
    EXPECT_EQ(deep->tokens.size(), 1'000'000u);
}

// Openers that look ahead, repeated many times: each reads as it would alone,
// and the whole text lexes in linear time (a rescan per opener would take
// minutes at these sizes).
TEST(Lexer, RepeatedLookaheadOpeners) {
    const std::size_t n = 100'000;
    std::string unclosed;
    for (std::size_t i = 0; i < n; ++i) unclosed += "(/a ";
    auto r = tokenize(unclosed);
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->tokens.size(), 3 * n);
    EXPECT_EQ(dump({r->tokens.begin(), r->tokens.begin() + 3}), "LParen · Slash · " + N("a", true));
    // A scan that failed earlier does not hide a literal that closes later.
    auto later = tokenize("(/a \n(/b/) (/c\\/)/)");
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(dump(later->tokens), "LParen · Slash · " + N("a", true) + " · Regex(\"b\") · Regex(\"c/)\")");

    std::string nested = "/x";
    for (std::size_t i = 0; i < n; ++i) nested += "(:a ";
    nested += std::string(n, ')');
    auto t = tokenize(nested);
    ASSERT_TRUE(t.has_value());
    ASSERT_EQ(t->tokens.size(), 2 + 3 * n);
    EXPECT_EQ(token_debug(t->tokens[2]), "Lt { spaced: false, before: false }");
    EXPECT_EQ(token_debug(t->tokens.back()), "Gt { spaced: false, before: false }");
    // The same opener before a text a trait filter does not hold.
    auto plain = tokenize("(:a (:b) (:'c'))");
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(dump(plain->tokens).substr(0, 6), "LParen");
}

TEST(Lexer, InvalidUtf8CountsOneCharacterPerBadByte) {
    auto r = tokenize("'\xff\xfe'/x");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->tokens.at(0).text, "\xef\xbf\xbd\xef\xbf\xbd");
    EXPECT_EQ(dump_spans(r->spans), "0-4 4-5 5-6");
}

TEST(Lexer, ShellBodyKeepsTextAfterNul) {
    auto r = tokenize(std::string("(;a\0b)", 6));
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->tokens.size(), 1u);
    EXPECT_EQ(r->tokens[0].parts.at(0).text, std::string("a\0b", 3));
}

}  // namespace
}  // namespace tolvo

namespace tolvo {
namespace {

TEST(Tokens, DiagnosticForms) {
    struct Case {
        Token token;
        const char* text;
    };
    const Case cases[] = {
        {Token::unit(TokenKind::Slash), "Slash"},
        {Token::unit(TokenKind::ReverseResolve), "ReverseResolve"},
        {Token::regex("a.b"), "Regex(\"a.b\")"},
        {Token::following_siblings(U'?'), "FollowingSiblings('?')"},
        {Token::preceding_siblings(U'\''), "PrecedingSiblings('\\'')"},
        {Token::interp({InterpPart::make_text("x "), InterpPart::make_hole("1 + 2")}),
         "Interp([Text(\"x \"), Hole(\"1 + 2\")])"},
        {Token::shell({}), "Shell([])"},
        {Token::name("a", false, true), "Name { text: \"a\", quoted: false, glued: true }"},
        {Token::name("a b", true, false), "Name { text: \"a b\", quoted: true, glued: false }"},
        {Token::name("q\"\\'\n\r\t", true, false),
         "Name { text: \"q\\\"\\\\'\\n\\r\\t\", quoted: true, glued: false }"},
        {Token::name(std::string("\0\x1b\x7f", 3) + "é", false, false),
         "Name { text: \"\\0\\u{1b}\\u{7f}é\", quoted: false, glued: false }"},
        {Token::quant(2, 5), "Quant { min: 2, max: Some(5) }"},
        {Token::quant(1, std::nullopt), "Quant { min: 1, max: None }"},
        {Token::gt(true, false), "Gt { spaced: true, before: false }"},
        {Token::question(true), "Question { spaced: true }"},
        {Token::colon(false), "Colon { spaced: false }"},
        {Token::append_pipe(true), "AppendPipe { overwrite: true }"},
        {Token::capsa("%%.x"), "Capsa(\"%%.x\")"},
        {Token::subst("a", "b\"", "g"), "Subst { pattern: \"a\", replacement: \"b\\\"\", mods: \"g\" }"},
    };
    for (const auto& c : cases) EXPECT_EQ(token_debug(c.token), c.text);
}

TEST(Tokens, EqualityComparesTheKindsPayload) {
    EXPECT_EQ(Token::name("a", false, true), Token::name("a", false, true));
    EXPECT_NE(Token::name("a", false, true), Token::name("a", true, true));
    EXPECT_NE(Token::name("a", false, true), Token::name("a", false, false));
    EXPECT_NE(Token::gt(true, true), Token::gt(true, false));
    EXPECT_NE(Token::gt(true, true), Token::lt(true, true));
    EXPECT_EQ(Token::quant(1, 2), Token::quant(1, 2));
    EXPECT_NE(Token::quant(1, 2), Token::quant(1, std::nullopt));
    EXPECT_NE(Token::interp({InterpPart::make_text("x")}), Token::interp({InterpPart::make_hole("x")}));
    EXPECT_NE(Token::interp({InterpPart::make_text("x")}), Token::shell({InterpPart::make_text("x")}));
    EXPECT_EQ(Token::unit(TokenKind::Pipe), Token::unit(TokenKind::Pipe));
    EXPECT_EQ(token_kind_name(TokenKind::Shell), "Shell");
    EXPECT_EQ(token_kind_name(TokenKind::Slash), "Slash");
}

}  // namespace
}  // namespace tolvo
