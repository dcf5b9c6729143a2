// Whole FictionBook books as case tables: the description's title, authors
// and annotation, main and notes bodies, footnotes and note calls, the
// unwrapping of a lone untitled section, binaries and the errors; and the
// shared operations the converters build on.
#include "libs/vemra/import/fb2_cases.h"

#include "libs/vemra/import/fb2/context.h"
#include "libs/vemra/import/xml/tokenizer.h"

namespace tolvo::vemra::test {
namespace {

std::string book(std::string_view title_info, std::string_view bodies) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\">"
           "<description><title-info>" + std::string(title_info) + "</title-info></description>" + std::string(bodies) +
           "</FictionBook>";
}

class Book : public ::testing::TestWithParam<Fb2Case> {};

TEST_P(Book, ImportsTheBook) { EXPECT_EQ(fb2_imported(GetParam().input), shown_as("solmira", GetParam().expected)); }

INSTANTIATE_TEST_SUITE_P(
    Description, Book,
    ::testing::Values(
        Fb2Case{"", ""},
        Fb2Case{"<html><p>x</p></html>", ""},
        Fb2Case{book("<genre>prose</genre><author><first-name>Mara</first-name><last-name> Vell </last-name></author>"
                     "<book-title>The <emphasis>Book</emphasis></book-title><annotation><p>About</p></annotation>"
                     "<lang>en</lang>",
                     "<body><section><p>x</p></section></body>"),
                R"(P({= "The " {/ "Book"}}) P({=: "Mara Vell"}) [=" P("About")] P("x"))"},
        Fb2Case{book("<author><last-name>Vell</last-name><nickname/><first-name>Mara</first-name>"
                     "<home-page>h</home-page></author><author><email>e</email></author>",
                     "<body><p>x</p></body>"),
                R"(P({=: "Vell Mara"}) P("x"))"},
        // A nickname is a name of its own, after the personal one.
        Fb2Case{book("<author><first-name>Sv</first-name><nickname>Nobody</nickname><last-name>Lo</last-name></author>"
                     "<author><nickname> Anon </nickname></author><author><first-name>A</first-name><nickname>A</nickname>"
                     "</author>",
                     "<body><p>x</p></body>"),
                R"(P({=: "Sv Lo"}) P({=: "Nobody"}) P({=: "Anon"}) P({=: "A"}) P("x"))"},
        Fb2Case{book("<book-title>A</book-title><book-title>B</book-title><annotation><p>1</p></annotation>"
                     "<annotation><p>2</p></annotation>",
                     ""),
                R"(P({= "B"}) [=" P("2")])"},
        Fb2Case{book("<book-title> </book-title>", "<body><title><p>T</p></title><p>x</p></body>"
                                                   "<body><title><p>Second</p></title><p>y</p></body>"),
                R"(P({= "T"}) P("x") P("y"))"},
        Fb2Case{"<body><title><p>T</p></title><p>x</p></body><description><title-info><book-title>B</book-title>"
                "</title-info></description>",
                R"(P({= "B"}) P("x"))"},
        Fb2Case{"<stylesheet>p {}</stylesheet><custom-info><p>no</p></custom-info><document-info><p>no</p>"
                "</document-info><body><p>x</p></body>",
                R"(P("x"))"}));

INSTANTIATE_TEST_SUITE_P(
    Bodies, Book,
    ::testing::Values(
        Fb2Case{"<body name=\"main\"><section><p>a</p><p>b</p></section></body>", R"(P("a") P("b"))"},
        Fb2Case{"<body><section><section><title><p>S</p></title><p>x</p></section></section></body>",
                R"([_ [## <"S"> P("x")]])"},
        Fb2Case{"<body><section id=\"s\"><p>x</p></section></body>", R"([_#s P("x")])"},
        Fb2Case{"<body><p>a<a l:href=\"#note1\" type=\"note\">[1]</a> b<a l:href=\"#n9\" type=\"note\">[9]</a></p>"
                "</body><body name=\"notes\"><title><p>Notes</p></title><section id=\"note1\"><title><p>1</p></title>"
                "<p>n</p><section><p>inner</p></section></section></body>",
                R"(P("a" @^>note1 " b" "[9]") [^#note1 P("n") [_ P("inner")]])"},
        Fb2Case{"<body name=\"comments\"><section id=\"1\"><p>one</p></section><section id=\"_x\"><p>x</p></section>"
                "<section id=\"_\"><p>dropped</p></section><section><p>dropped</p></section></body>"
                "<body><p><a l:href=\"#_x\" type=\"note\">c</a></p></body>",
                R"(P(@^>fb2-x) [^#1 P("one")] [^#fb2-x P("x")])"},
        Fb2Case{"<body name=\"notes\"><section id=\"n\"><p>x</p></section></body><section id=\"n2\"/>"
                "<body><p><a l:href=\"#n\">plain link</a></p></body>",
                R"(P("plain link") [^#n P("x")])"}));

INSTANTIATE_TEST_SUITE_P(
    Errors, Book,
    ::testing::Values(
        Fb2Case{"<body><p>x", R"(P("x"))"},
        Fb2Case{"<description><document-info><p>x</p></description>",
                "error: missing or unreadable resource: tei import: unterminated <document-info>"},
        Fb2Case{book("<genre>x", ""), "error: missing or unreadable resource: tei import: unterminated <genre>"},
        Fb2Case{"<body><annotation><p>x</p></body>",
                "error: missing or unreadable resource: tei import: unterminated <annotation>"},
        Fb2Case{"<body><p", "error: missing or unreadable resource: tei import: unterminated tag"}));

TEST(Book, BinariesAreDecodedButNeverShown) {
    const std::string text =
        "<body><p>x</p></body>"
        "<binary id=\"images/cover.jpg\" content-type=\"image/jpeg\">aGVs\r\nbG8=</binary>"
        "<binary id=\"raw\">AAE</binary><binary id=\"..\">aGk=</binary><binary>aGk=</binary>"
        "<binary id=\"bad\">aGV*</binary>";
    auto converted = convert_fb2(text);
    ASSERT_TRUE(converted);
    ASSERT_EQ(converted->second.size(), 2u);
    EXPECT_EQ(converted->second[0].name, "images-cover.jpg");
    EXPECT_EQ(converted->second[0].content_type, "image/jpeg");
    EXPECT_EQ(converted->second[0].data, "hello");
    EXPECT_EQ(converted->second[1].name, "raw");
    EXPECT_EQ(converted->second[1].content_type, "application/octet-stream");
    EXPECT_EQ(converted->second[1].data, std::string("\0\x01", 2));
    EXPECT_EQ(fb2_imported(text), R"(solmira: P("x"))");
}

struct Base64Case {
    std::string text;
    std::optional<std::string> bytes;
};

class Base64 : public ::testing::TestWithParam<Base64Case> {};

TEST_P(Base64, DecodesLeniently) { EXPECT_EQ(decode_fb2_base64(GetParam().text), GetParam().bytes); }

INSTANTIATE_TEST_SUITE_P(Texts, Base64,
                         ::testing::Values(Base64Case{"aGVsbG8=", "hello"}, Base64Case{"aGVsbG8", "hello"},
                                           Base64Case{" aGVs\tbG8=\n", "hello"}, Base64Case{"aGVsbG8=*!", "hello"},
                                           Base64Case{"aGV*", std::nullopt}, Base64Case{"", ""},
                                           Base64Case{"+/+/", "\xFB\xFF\xBF"}, Base64Case{"QQ", "A"},
                                           Base64Case{"Q", ""}));

struct OnymCase {
    std::string id;
    std::optional<std::string> onym;
};

class Onym : public ::testing::TestWithParam<OnymCase> {};

TEST_P(Onym, NamesTheId) { EXPECT_EQ(fb2::fb2_onym(GetParam().id), GetParam().onym); }

INSTANTIATE_TEST_SUITE_P(Ids, Onym,
                         ::testing::Values(OnymCase{"note1", "note1"}, OnymCase{"1", "1"}, OnymCase{"_x", "fb2-x"},
                                           OnymCase{"_", std::nullopt}, OnymCase{"", std::nullopt},
                                           OnymCase{"12 a.b", "fb2-12-a-b"}, OnymCase{"#Ёж²", "fb2-Ёж²"}));

TEST(Shared, ReferenceAttributeMatchesBySuffix) {
    const std::vector<XmlAttribute> prefixed{{"hrefx", "no"}, {"l:href", "#a"}, {"href", "#b"}};
    EXPECT_EQ(fb2::href_attr(prefixed), "#a");
    EXPECT_EQ(fb2::href_attr({{"href", "#b"}}), "#b");
    EXPECT_EQ(fb2::href_attr({{"hrefx", "#c"}}), std::nullopt);
}

struct TextCase {
    std::string xml;
    std::string text;
    std::size_t next;
};

class ElementText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ElementText, ReadsToTheOwnClose) {
    auto tokens = tokenize_xml(GetParam().xml);
    ASSERT_TRUE(tokens);
    auto [text, next] = fb2::nested_element_text(*tokens, 1, "binary");
    EXPECT_EQ(text, GetParam().text);
    EXPECT_EQ(next, GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(Elements, ElementText,
                         ::testing::Values(TextCase{"<binary>aG\nVs</binary><x/>", "aG\nVs", 3},
                                           TextCase{"<binary>a<binary>b</binary>c</binary>d", "abc", 7},
                                           TextCase{"<binary>a<i>&amp;</i>", "a&", 5},
                                           TextCase{"<binary>a<binary/>b</binary>", "ab", 5}));

}  // namespace
}  // namespace tolvo::vemra::test
