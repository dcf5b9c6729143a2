// The lexer of lusp texts: whole-text checks, line kinds in each dialect, directive versions,
// section and namespace headers, content keys, and the error kinds with their lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/lusp/error.h"
#include "libs/lusp/stream.h"
#include "libs/lusp/tables.h"

namespace tolvo::lusp {
namespace {

// The lines as their debug forms, or the error as "CODE@line".
std::string lex(std::string_view text, LexDialect dialect = LexDialect::Lusp) {
  auto lines = read_lusp_stream(text, dialect);
  if (!lines) return std::string(lex_error_code(lines.error().error)) + "@" + std::to_string(lines.error().line);
  std::string out;
  for (const LuspLine& line : *lines) {
    if (!out.empty()) out += " | ";
    out += line_debug(line);
  }
  return out;
}

TEST(LuspError, TextAndDebugForms) {
  EXPECT_EQ(LuspError::lex(LexError::Bom, 1).display(), "BOM_ERROR (line 1)");
  EXPECT_EQ(LuspError::app(AppError::TypeMismatch, 12, "age").display(), "TypeMismatchError: age (line 12)");
  EXPECT_EQ(LuspError::app(AppError::TypeMismatch, 12).display(), "TypeMismatchError (line 12)");
  EXPECT_EQ(LuspError::app(AppError::TypeMismatch).display(), "TypeMismatchError");
  EXPECT_EQ(LuspError::app(AppError::FormatKind, 1).display(), "FORMAT_KIND_ERROR (line 1)");
  EXPECT_EQ(LuspError::app(AppError::CollationUnsupported, 0, "a: b\nc").display(), "CollationUnsupportedError: a: b\nc");
  EXPECT_EQ(LuspError::lex(LexError::FormatKind, 1).debug(), "Lex(LexErrorAt { error: FormatKind, line: 1 })");
  EXPECT_EQ(LuspError::app(AppError::FormatKind, 1).debug(),
            "App(AppErrorAt { error: FormatKind, line: 1, context: \"\" })");
  EXPECT_EQ(app_error_code(AppError::MetadataWithoutTarget), "MetadataWithoutTargetError");
  EXPECT_EQ(app_error_code(AppError::UndefinedReference), "UndefinedReferenceError");
}

struct LexCase {
  const char* text;
  LexDialect dialect;
  const char* want;
};

class LexTable : public testing::TestWithParam<LexCase> {};

TEST_P(LexTable, Classifies) {
  const LexCase& c = GetParam();
  EXPECT_EQ(lex(c.text, c.dialect), c.want) << c.text;
}

constexpr LexDialect L = LexDialect::Lusp, P = LexDialect::Pusp, B = LexDialect::Busp;

INSTANTIATE_TEST_SUITE_P(
    Lines, LexTable,
    testing::Values(
        LexCase{"", L, ""}, LexCase{"\n", L, "Blank"}, LexCase{"\xEF\xBB\xBFx\n", L, "BOM_ERROR@0"},
        LexCase{"a=\xC0\xAF\n", L, "INVALID_UTF8_ERROR@0"}, LexCase{"a=1\n\r", L, "INVALID_CHARACTER_ERROR@2"},
LexCase{"a=1", L, "MISSING_FINAL_EOL_ERROR@0"},
        LexCase{"a=1\r\n", L, "Content { left: \"a\", value: \"1\" }"},
        LexCase{"#!run\n#!x\n", L, "Blank | Comment(\"!x\")"}, LexCase{"  // doc\n#\n", L, "Doc(\" doc\") | Comment(\"\")"},
        LexCase{".!lusp 1 \n", L, "Decl(\".!lusp 1 \")"}, LexCase{".!lusp 1 x\n", L, "INVALID_VERSION_ERROR@1"},
        LexCase{".!lusp 2.0\n", L, "UNSUPPORTED_VERSION_ERROR@1"}, LexCase{".!lusp 2.x\n", L, "INVALID_VERSION_ERROR@1"},
        LexCase{".!pusp std/x\n.!pusp 1 std/x\n", L, "Decl(\".!pusp std/x\") | Decl(\".!pusp 1 std/x\")"},
        LexCase{".!pusp 3 std/x\n", L, "UNSUPPORTED_VERSION_ERROR@1"}, LexCase{".!\n", L, "INVALID_DIRECTIVE_ERROR@1"},
        LexCase{".!lusp1\n", L, "INVALID_DIRECTIVE_ERROR@1"}, LexCase{".?anything at all\n", L, "Decl(\".?anything at all\")"},
        LexCase{"[a/@b]\n[/@b]\n", L, "SectionOpen(\"a/@b\") | SectionOpen(\"/@b\")"},
        LexCase{"[a/b]\n", L, "INVALID_KEY_ERROR@1"}, LexCase{"[a//@b]\n", L, "INVALID_KEY_ERROR@1"},
        LexCase{"[a/@b] \n", L, "MISSING_OPERATOR_ERROR@1"}, LexCase{"[/@t id=! x]\n", L, "INVALID_CONSTRAINT_ERROR@1"},
        LexCase{"[/@t min=1 id=!]\n[]\n", L, "SectionOpen(\"/@t min=1 id=!\") | SectionClose"},
        LexCase{"(/a schema:x)\n()\n", L, "NsOpen(\"/a schema:x\") | NsClose"}, LexCase{"(/)\n", L, "INVALID_KEY_ERROR@1"},
        LexCase{"(a)\n", L, "INVALID_KEY_ERROR@1"}, LexCase{"(/a min=1)\n", L, "INVALID_KEY_ERROR@1"},
        LexCase{"\"a=b\"=1\n", L, "Content { left: \"\\\"a=b\\\"\", value: \"1\" }"},
        LexCase{"a = 1\n", L, "Content { left: \"a\", value: \" 1\" }"},
        LexCase{"!int'count=5\n", L, "Content { left: \"!int'count\", value: \"5\" }"},
        LexCase{"'x=1\n", L, "INVALID_KEY_ERROR@1"}, LexCase{"x'y=1\n", L, "INVALID_KEY_ERROR@1"},
        LexCase{"a::@tags+=x\n", L, "Content { left: \"a::@tags+\", value: \"x\" }"},
        LexCase{"a::b+=x\n", L, "INVALID_KEY_ERROR@1"}, LexCase{"x\n", L, "MISSING_OPERATOR_ERROR@1"},
        LexCase{"=1\n", L, "EMPTY_KEY_ERROR@1"}, LexCase{"$/.rest\n", L, "VarSplat(\"rest\")"},
        LexCase{"$/.1x\n", L, "MISSING_OPERATOR_ERROR@1"}, LexCase{"!int\n?src\n", L, "Meta(\"!int\") | Meta(\"?src\")"},
        LexCase{"!int(\n", L, "INVALID_CONSTRAINT_ERROR@1"}, LexCase{"&int [0,9]\n", L, "Meta(\"&int [0,9]\")"},
        LexCase{"&int=\n{true,false}\n/^$/\n", P,
                "Content { left: \"&int\", value: \"\" } | Meta(\"{true,false}\") | Meta(\"/^$/\")"},
        LexCase{"re=1\n", P, "INVALID_KEY_ERROR@1"}, LexCase{"re#a\n", P, "INVALID_CONSTRAINT_ERROR@1"},
        LexCase{"#[1,10]\n//\n", P, "Comment(\"[1,10]\") | Doc(\"\")"}, LexCase{"[1,10]\n", P, "INVALID_KEY_ERROR@1"},
        LexCase{"/^x$/ [1,10]\n", P, "Meta(\"/^x$/ [1,10]\")"}, LexCase{"!float:furlong\n", P, "INVALID_CONSTRAINT_ERROR@1"},
        LexCase{"!float:furlong\n.!units u\n", P, "Meta(\"!float:furlong\") | Decl(\".!units u\")"},
        LexCase{"~EUR=x\n", B, "Content { left: \"~EUR\", value: \"x\" }"}, LexCase{"~eur=x\n", B, "INVALID_KEY_ERROR@1"},
        LexCase{"m 1000\n&km=\n", B, "Meta(\"m 1000\") | Content { left: \"&km\", value: \"\" }"},
        LexCase{"&\xC2\xB5m=\n", B, "Content { left: \"&\xC2\xB5m\", value: \"\" }"}));

TEST(Lexer, NulByteIsRefusedOnItsLine) {
  const std::string text("a=1\nb=\0\n", 7);
  EXPECT_EQ(lex(text), "INVALID_CHARACTER_ERROR@2");
}

TEST(Lexer, PayloadsAreViewsIntoTheInput) {
  const std::string text = "  /a/b::c:=x\r\n";
  auto lines = read_lusp_stream(text, LexDialect::Lusp);
  ASSERT_TRUE(lines);
  EXPECT_EQ((*lines)[0].text.data(), text.data() + 2);
  EXPECT_EQ((*lines)[0].value, "x");
}

TEST(Tables, WordsAndPieces) {
  EXPECT_EQ(split_words("a  \"b c\"\tz").size(), 3u);
  EXPECT_EQ(split_words("a  \"b c\"\tz")[1], "\"b c\"");
  EXPECT_TRUE(split_words("").empty());
  EXPECT_EQ(split_words("x \"open and on").back(), "\"open and on");
  const auto pieces = split_outside_quotes("a|\"b|c\"|", '|');
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[1], "\"b|c\"");
  EXPECT_EQ(pieces[2], "");
}

TEST(Tables, Declarations) {
  const std::pair<std::vector<std::string_view>, bool> cases[] = {
      {{"min=3", "max=10"}, true}, {{"min=x"}, false}, {{"min="}, false},
      {{"min=99999999999999999999"}, false}, {{"id=!"}, true}, {{"a=!,b=!"}, true}, {{"a=!|b=!"}, true},
      {{"a=!,"}, false}, {{"=!"}, false}, {{"a,b=!"}, false}, {{"owner=/people/@all/*::id"}, true},
      {{"owner=/@all/*::id"}, true}, {{"owner=people/@all/*::id"}, false}, {{"owner=/people/all/*::id"}, false},
      {{"owner=/@a/@b/*::id"}, false}, {{"owner=/people/@/*::id"}, false}, {{"owner=/people/@all/*::"}, false},
      {{"owner=/people/@all/*::min"}, true},
  };
  for (const auto& [words, ok] : cases) EXPECT_EQ(parse_table_spec(words).has_value(), ok) << words.front();
  const std::vector<std::string_view> limits = {"min=3", "max=10"};
  EXPECT_EQ(parse_table_spec(limits)->min_rows, 3u);
  const std::vector<std::string_view> ref = {"\"a b\"=/p/@t/*::\"c d\""};
  const auto spec = parse_table_spec(ref);
  ASSERT_TRUE(spec);
  const auto& reference = std::get<TableReference>(spec->groups[0][0]);
  EXPECT_EQ(reference.column, "a b");
  EXPECT_EQ(reference.target_path, "/p/@t");
  EXPECT_EQ(reference.target_column, "c d");
}

}  // namespace
}  // namespace tolvo::lusp
