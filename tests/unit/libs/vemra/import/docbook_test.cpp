// The DocBook importer as case tables: roots and their titles, block
// content, inline content, links and footnotes, the errors and the
// nesting bound.
#include "libs/vemra/import/docbook/docbook.h"
#include "libs/vemra/import/import_cases.h"
#include "libs/vemra/import/nesting.h"

namespace tolvo::vemra::test {
namespace {

std::string docbook(std::string_view text, std::string_view refused = {}) {
    return imported_by(import_docbook, text, refused);
}

std::string article(std::string_view fragment) { return "<article>" + std::string(fragment) + "</article>"; }

class Docbook : public ::testing::TestWithParam<ImportCase> {};

TEST_P(Docbook, Imports) {
    EXPECT_EQ(docbook(GetParam().input, GetParam().refused), shown_as("ve-docbook", GetParam().expected));
    EXPECT_EQ(nesting_depth(), 0u);
}

class DocbookArticle : public ::testing::TestWithParam<ImportCase> {};

TEST_P(DocbookArticle, ConvertsTheContent) {
    EXPECT_EQ(docbook(article(GetParam().input), GetParam().refused), shown_as("ve-docbook", GetParam().expected));
    EXPECT_EQ(nesting_depth(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Roots, Docbook,
    ::testing::Values(
        ImportCase{"", ""},
        ImportCase{"<?xml version=\"1.0\"?>\n<article><para>a</para></article>\n", "P(\"a\")"},
        ImportCase{"<article><title>A</title><para>x</para></article><chapter><title>C</title><para>y</para>"
                   "</chapter>",
                   "P({= \"A\"}) P(\"x\") P({= \"C\"}) P(\"y\")"},
        ImportCase{"<book><info><title>B</title><author><personname>X</personname></author><pubdate/></info>"
                   "<chapter><title>One</title></chapter></book>",
                   "error: missing or unreadable resource: docbook import: unsupported Open { name: \"chapter\", "
                   "attrs: [], self_closing: false } at block level"},
        ImportCase{"<article><info><title>T</title><author><personname>X</personname></author></info>"
                   "<para>p</para></article>",
                   "P({= \"T\"}) P(\"p\")"},
        ImportCase{"<set><book/></set>",
                   "error: missing or unreadable resource: docbook import: unexpected Open { name: \"set\", attrs: "
                   "[], self_closing: false } at document level"},
        ImportCase{"x<article/>",
                   "error: missing or unreadable resource: docbook import: unexpected Text(\"x\") at document level"},
        ImportCase{"<article>",
                   "error: missing or unreadable resource: docbook import: unterminated <article>"},
        ImportCase{"<article><note><para>x</para>",
                   "error: missing or unreadable resource: docbook import: unterminated <note>"},
        ImportCase{"<article><programlisting>a",
                   "error: missing or unreadable resource: docbook import: unterminated <programlisting>"},
        ImportCase{"<article><para>x", "error: missing or unreadable resource: docbook import: unterminated <para>"},
        // The shared tokenizer's errors name the reader the user chose.
        ImportCase{"<article><!--", "error: missing or unreadable resource: docbook import: unterminated comment"},
        ImportCase{"<article><para a=x/></article>",
                   "error: missing or unreadable resource: docbook import: unquoted attribute value after `a`"},
        ImportCase{"<!DOCTYPE article [ <!ENTITY version \"0.01\"> ] >\n<article><para>v</para></article>",
                   "P(\"v\")"}));

INSTANTIATE_TEST_SUITE_P(
    Blocks, DocbookArticle,
    ::testing::Values(
        ImportCase{"<section xml:id=\"s1\"><title>S</title><para>a</para><section><title>T</title></section>"
                   "</section><sect1><title>U</title></sect1>",
                   "[##s1 <\"S\"> P(\"a\") [# <\"T\">]] [# <\"U\">]"},
        ImportCase{"<section><info><title>I</title></info><para>a</para></section>", "[# <\"I\"> P(\"a\")]"},
        // An empty-element tag is its start and its end tag.
        ImportCase{"<section><title>S</title><info/><para/><para>a</para></section>", "[# <\"S\"> P() P(\"a\")]"},
        ImportCase{"<section><anchor xml:id=\"a\"/><title>T</title></section>",
                   "error: missing or unreadable resource: docbook import: section without a title"},
        ImportCase{"<section><title>A</title><title>B</title></section>", "[# <\"A\"> P(\"B\")]"},
        ImportCase{"<itemizedlist><listitem><para>a</para></listitem></itemizedlist>"
                   "<orderedlist><listitem><para>b</para></listitem></orderedlist>",
                   "[-- [- P(\"a\")]] [.. [- P(\"b\")]]"},
        ImportCase{"<note><title>N</title><para>n</para></note><warning><para>w</para></warning>"
                   "<blockquote><para>q</para></blockquote>",
                   "[! P(\"N\") P(\"n\")] [!! P(\"w\")] [> P(\"q\")]"},
        ImportCase{"<footnote xml:id=\"f1\"><para>x</para></footnote><footnote><para>y</para></footnote>",
                   "[^#f1 P(\"x\")] [^ P(\"y\")]"},
        ImportCase{"<anchor xml:id=\"a\"></anchor><anchor id=\"b\"/>", "P(<<a>>) P(<<b>>)"},
        ImportCase{"<mediaobject><imageobject><imagedata/></imageobject><imageobject><imagedata fileref=\"a.png\"/>"
                   "<imagedata fileref=\"b.png\"/></imageobject><caption><para>c</para></caption></mediaobject>",
                   "M(a.png)"},
        ImportCase{"<programlisting language=\"x\">\n\n  a &lt; b\n\tc\n</programlisting><programlisting>p"
                   "</programlisting>",
                   "V%x(  a < b\n\tc) V(p)"},
        ImportCase{"words", "error: missing or unreadable resource: docbook import: bare text at block level: `words`"},
        ImportCase{"<simpara>x</simpara>",
                   "error: missing or unreadable resource: docbook import: unsupported Open { name: \"simpara\", "
                   "attrs: [], self_closing: false } at block level"},
        ImportCase{"</para>",
                   "error: missing or unreadable resource: docbook import: unsupported Close(\"para\") at block level"},
        ImportCase{"<info><title>T</title>",
                   "error: missing or unreadable resource: docbook import: unterminated <info>"},
        ImportCase{"<info><author>x</info>",
                   "error: missing or unreadable resource: docbook import: unterminated <author>"},
        ImportCase{"<mediaobject/>",
                   "error: missing or unreadable resource: docbook import: mediaobject without an imagedata fileref"},
        ImportCase{"<mediaobject><imagedata/></mediaobject>",
                   "error: missing or unreadable resource: docbook import: mediaobject without an imagedata fileref"},
        ImportCase{"<mediaobject><imagedata fileref=\"a\"/>",
                   "error: missing or unreadable resource: docbook import: unterminated <mediaobject>"},
        ImportCase{"<programlisting>a<emphasis>b</emphasis></programlisting>",
                   "error: missing or unreadable resource: docbook import: unsupported Open { name: \"emphasis\", "
                   "attrs: [], self_closing: false } in <programlisting>"},
        ImportCase{"<anchor/>", "error: missing or unreadable resource: docbook import: anchor without xml:id"}));

INSTANTIATE_TEST_SUITE_P(
    Inline, DocbookArticle,
    ::testing::Values(
        ImportCase{"<para>  a\n b <emphasis> e </emphasis></para>", "P(\"a b \" {/ \"e\"})"},
        ImportCase{"<para><emphasis role=\"strong\">s</emphasis><emphasis role=\"bold\">b</emphasis>"
                   "<emphasis role=\"underline\">u</emphasis></para>",
                   "P({* \"s\"} {* \"b\"} {/ \"u\"})"},
        ImportCase{"<para><quote>q <code>c</code></quote> <literal>l &amp; m</literal><anchor id=\"x\"/></para>",
                   "P({\"\" \"q \" `c`} \" \" `l & m` <<x>>)"},
        ImportCase{"<para><link xlink:href=\"u\"/><link xlink:href=\" u \"> u </link><ulink url=\"v\">site</ulink>"
                   "</para>",
                   "P({>< \"u\"} {>< \"u\"} \"site\" \" (\" {>< \"v\"} \")\")"},
        ImportCase{"<para><link linkend=\"s1\">see <emphasis>here</emphasis></link></para>",
                   "P(\"see \" {/ \"here\"})"},
        ImportCase{"<para>a<footnote><para>n</para></footnote> b<footnoteref linkend=\"f1\"/></para>"
                   "<footnote xml:id=\"f1\"><para>m</para></footnote><para>c<footnote xml:id=\"z\"><para>o</para>"
                   "</footnote></para>",
                   "P(\"a\" @^>n1 \" b\" @^>f1) [^#n1 P(\"n\")] [^#f1 P(\"m\")] P(\"c\" @^>n2) [^#n2 P(\"o\")]"},
        ImportCase{"<title>T<footnote><para>t</para></footnote></title><para>x</para>",
                   "P({= \"T\" @^>n1}) [^#n1 P(\"t\")] P(\"x\")"},
        ImportCase{"<para><link url=\"u\">a<footnote><para>f</para></footnote></link></para>",
                   "P(\"a\" @^>n1 \" (\" {>< \"u\"} \")\") [^#n1 P(\"f\")]"},
        ImportCase{"<para><footnoteref linkend=\"f\"></footnoteref></para>", "P(@^>f)"},
        ImportCase{"<para><footnoteref/></para>",
                   "error: missing or unreadable resource: docbook import: footnoteref without linkend"},
        ImportCase{"<para><phrase>x</phrase></para>",
                   "error: missing or unreadable resource: docbook import: unsupported Open { name: \"phrase\", "
                   "attrs: [], self_closing: false } inline"},
        ImportCase{"<para><code>a<b/></code></para>",
                   "error: missing or unreadable resource: docbook import: unsupported Open { name: \"b\", attrs: "
                   "[], self_closing: true } in <code>"}));

struct Depth {
    std::size_t count;
    bool fails;
};

class DocbookDepth : public ::testing::TestWithParam<Depth> {};

// The root counts as one level, each section one more, its title one more.
TEST_P(DocbookDepth, BoundsTheNesting) {
    const std::string shown =
        docbook(article(nested(GetParam().count, "<section><title>t</title>", "", "</section>")));
    if (GetParam().fails) {
        EXPECT_EQ(shown, "error: missing or unreadable resource: docbook import: nesting deeper than 64 levels");
    } else {
        EXPECT_TRUE(shown.starts_with("ve-docbook: [# ")) << shown;
    }
    EXPECT_EQ(nesting_depth(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Nesting, DocbookDepth,
                         ::testing::Values(Depth{62, false}, Depth{63, true}, Depth{100000, true}));

}  // namespace
}  // namespace tolvo::vemra::test
