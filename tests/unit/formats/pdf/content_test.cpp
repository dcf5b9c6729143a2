// The content-stream lexer: each row is a stream, the operators it hands
// over, and whether it read the stream to its end. A stream it reads to the
// end must read the same with the object reader.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "formats/pdf/content_log.h"

namespace tolvo::pdf {
namespace {

using testing::LogSink;

struct Row {
    const char* name;
    std::string_view stream;
    const char* log;
    bool read;
};

class ContentLexer : public ::testing::TestWithParam<Row> {};

TEST_P(ContentLexer, Reads) {
    const Row& row = GetParam();
    LogSink ours;
    EXPECT_EQ(read_content(row.stream, ours), row.read);
    EXPECT_EQ(ours.log, row.log);
    if (!row.read) return;
    LogSink theirs;
    read_content_with(*testing::quiet_reader(), std::string(row.stream), theirs);
    EXPECT_EQ(ours.log, theirs.log);
}

using namespace std::string_view_literals;

const std::string kDeepest = std::string(100, '[') + std::string(100, ']') + " TJ";
const std::string kTooDeep = std::string(101, '[') + std::string(101, ']') + " TJ";

const Row kRows[] = {
    {"integers_and_reals", "1 -2 +3 007 .5 -.5 +.5 5. 0.25 -0 op", "op(1 -2 3 7 0.5 -0.5 0.5 5 0.25 0) end", true},
    {"names_with_escapes", "/A /B#20C /#41#62 / /a.b_c op", "op(/A /B C /Ab / /a.b_c) end", true},
    {"nested_parentheses", "(a(b)c) (x\\)y\\() op", "op((a(b)c) (x)y()) end", true},
    {"escapes", "(\\n\\r\\t\\b\\f\\\\\\q) op", "op((\\x0a\\x0d\\x09\\x08\\x0c\\x5cq)) end", true},
    {"octal_escapes", "(\\101\\7x\\1234\\0) (\\777) op", "op((A\\x07xS4\\x00) (\\xff)) end", true},
    {"ends_of_line_in_strings", "(a\r\nb\rc\nd\\\r\ne\\\nf\\\rg) op", "op((a\\x0ab\\x0ac\\x0adefg)) end", true},
    {"hex_strings", "<41 42\n4> <> <6a6B> op", "op((AB@) () (jk)) end", true},
    {"arrays", "[(a) -250 (b) /N [1 [2]] true] TJ", "TJ([(a) -250 (b) /N _ _]) end", true},
    {"dictionary", "/Span <</ActualText (x) /A [1 [2]] /B /C /D null /E true>> BDC",
     "BDC(/Span <</ActualText (x) /B /C>>) end", true},
    {"keywords_as_operands", "true false null op", "op(_ _ _) end", true},
    {"comments", "1 % c ) ( <\n2 op%x\rT*", "op(1 2) T*() end", true},
    {"operator_words", "BT ' \" T* d0 ET", "BT() '() \"() T*() d0() ET() end", true},
    {"nul_separates", "1\0002\000op"sv, "op(1 2) end", true},
    {"operands_left_at_end", "1 2 op 3 4", "op(1 2) end", true},
    {"empty", "", "end", true},
    {"inline_image", "q BI /W 4 /H 1 /BPC 8 /CS /G ID \x01\xff" "EIx\x02 EI Q",
     "q() BI() ID(/W 4 /H 1 /BPC 8 /CS /G) EI(_) Q() end", true},
    {"inline_image_at_end", "BI ID \x01\x02 EI", "BI() ID() EI(_) end", true},
    {"inline_image_data_with_delimiters", "BI ID ( [ << EI\nQ", "BI() ID() EI(_) Q() end", true},
    // What follows a possible end of image data must read as content.
    {"inline_image_false_end", "BI ID \x01 EI \x80\x81 EI Q", "BI() ID() ", false},
    {"inline_image_end_glued", "BI ID \x01\x02" "EI Q", "BI() ID() ", false},
    // "EI" right after the byte that ends "ID": left to the object reader.
    {"inline_image_of_no_bytes", "BI ID EI Q", "BI() ID() ", false},
    {"inline_image_data_from_EI", "BI ID EI x EI Q", "BI() ID() ", false},
    {"inline_image_unended", "BI ID \x01\x02\x03", "BI() ID() ", false},
    {"inline_image_at_stream_end", "BI ID", "BI() ID() ", false},
    {"unterminated_string", "1 0 0 1 0 0 cm (abc", "cm(1 0 0 1 0 0) ", false},
    {"unterminated_nested_string", "(a(b) Tj", "", false},
    {"unterminated_escape", "(a\\", "", false},
    {"unterminated_dictionary", "q << /A 1 op", "q() ", false},
    {"unterminated_array", "[ 1 2 TJ", "", false},
    {"unterminated_hex", "<41 Tj", "", false},
    {"bad_hex_digit", "<4G> Tj", "", false},
    {"stray_close_paren", "a ) b", "a() ", false},
    {"stray_angle", "a > b", "a() ", false},
    {"braces", "{ 1 } op", "", false},
    {"stray_array_close", "] op", "", false},
    {"stray_dictionary_close", ">> op", "", false},
    {"name_with_short_escape", "/A#4 op", "", false},
    {"name_with_bad_escape", "/A#4G op", "", false},
    {"name_with_nul_escape", "/A#00 op", "", false},
    {"number_with_two_dots", "1.2.3 op", "", false},
    {"number_with_two_signs", "+-5 op", "", false},
    {"sign_alone", "- op", "", false},
    {"number_glued_to_letters", "5a op", "", false},
    {"integer_overflow", "99999999999999999999 op", "", false},
    {"vertical_tab", "1\v2 op", "", false},
    {"operator_in_array", "[1 0 R] op", "", false},
    {"dictionary_key_not_a_name", "<< 1 2 >> op", "", false},
    {"dictionary_without_value", "<< /A >> op", "", false},
    {"dictionary_key_twice", "<< /A 1 /A 2 >> op", "", false},
    {"dictionary_in_array", "[<< >>] op", "", false},
    {"dictionary_in_dictionary", "<< /A << >> >> op", "", false},
    {"array_as_key", "<< [1] 2 >> op", "", false},
    {"arrays_100_deep", kDeepest, "TJ([_]) end", true},
    {"arrays_too_deep", kTooDeep, "", false},
};

INSTANTIATE_TEST_SUITE_P(Rows, ContentLexer, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST(ContentLexer, SinkStopsTheReading) {
    LogSink sink("b");
    EXPECT_FALSE(read_content("a b c", sink));
    EXPECT_EQ(sink.log, "a() b() ");
}

}  // namespace
}  // namespace tolvo::pdf
