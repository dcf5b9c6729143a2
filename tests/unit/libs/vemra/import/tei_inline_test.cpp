// Running text of TEI paragraphs as case tables: text and entities, direct
// sims, joined and transparent elements, breaks, gaps and milestones,
// inline lists and notes, pointers, names and dates, speech, editorial
// choice, the apparatus, annotated words, and the inline errors.
#include "libs/vemra/import/tei_cases.h"

namespace tolvo::vemra::test {
namespace {

class Inline : public ::testing::TestWithParam<TeiCase> {};

TEST_P(Inline, ConvertsTheParagraph) {
    EXPECT_EQ(imported_body("<p>" + GetParam().input + "</p>"), shown_as("solmira", GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    TextAndSims, Inline,
    ::testing::Values(
        TeiCase{"a&amp;b", "P(\"a&b\")"},
        TeiCase{"  x   \n y  ", "P(\"x y\")"},
        TeiCase{"<emph>a</emph> <hi>b</hi>", "P({/ \"a\"} \" \" {/ \"b\"})"},
        TeiCase{"<hi rend=\"bold\">a</hi><hi rend=\"b\">b</hi><hi rend=\"Bold\">c</hi>",
                "P({* \"a\"} {* \"b\"} {/ \"c\"})"},
        TeiCase{"<title level=\"m\">T</title><term>t</term>", "P({/%title \"T\"} {/%term \"t\"})"},
        TeiCase{"<foreign xml:lang=\"GRC\">x</foreign><foreign>y</foreign>",
                "P({/%foreign%grc \"x\"} {/%foreign \"y\"})"},
        TeiCase{"<sic>teh</sic><del>d</del><supplied>s</supplied>",
                "P({,%sic \"teh\"} {,%del \"d\"} {,%supplied \"s\"})"},
        TeiCase{"<stage>exit</stage> <soCalled>so</soCalled>", "P({:( \"exit\"} \" \" {\"\" \"so\"})"},
        TeiCase{"<quote> q </quote>", "P({\"\" \"q\"})"},
        TeiCase{"word<lb/>word", "P(\"word\" \" \" \"word\")"},
        TeiCase{"a<lb></lb>b", "P(\"a\" \" \" \"b\")"},
        TeiCase{"a<gap reason=\"lost\"><desc>three words</desc></gap>b", "P(\"a\" \"[\u2026]\" \"b\")"},
        TeiCase{"a<desc>x</desc><figure><head>f</head></figure><listBibl><bibl>b</bibl></listBibl>c",
                "P(\"a\" \"c\") E:refmira[[&%misc <\"bibl-1\"> [: <\"note\"> P(\"b\")]]]"},
        TeiCase{"<w>cat</w> <add>s</add><abbr>Dr</abbr>", "P(\"cat\" \" \" \"s\" \"Dr\")"},
        TeiCase{"a <l> x </l><l>y</l>", "P(\"a \" \" / \" \"x\" \" / \" \"y\")"},
        TeiCase{"\n <l>x</l>\n <l>y</l>\n", "P(\"x\" \" \" \" / \" \"y\")"},
        // The white space at an element's edge stays in the running text, once.
        TeiCase{"<l><stage>Aside to Banquo. </stage>Do you not hope</l>",
                "P({:( \"Aside to Banquo.\"} \" \" \"Do you not hope\")"},
        TeiCase{"a<hi> b</hi>", "P(\"a\" \" \" {/ \"b\"})"},
        TeiCase{"a <hi> b </hi> c", "P(\"a \" {/ \"b\"} \" \" \"c\")"},
        TeiCase{"<persName>Ann </persName>said <quote>q </quote>then", "P(\"Ann\" \" \" \"said \" {\"\" \"q\"} \" \" \"then\")"},
        TeiCase{"a<p>b</p>", "P(\"a\" \" \" \"b\")"},
        TeiCase{"a <bibl>B</bibl>c", "P(\"a \" \"B\" \" \" \"c\")"},
        TeiCase{"a<bibl>B</bibl>", "P(\"a\" \" \" \"B\")"},
        TeiCase{"<cit><quote>q</quote><bibl>B</bibl></cit>", "P({\"\" \"q\"} \" \" \"B\")"},
        TeiCase{"a<anchor xml:id=\"x\"/>b<delSpan></delSpan>", "P(\"a\" \"b\")"},
        TeiCase{"See<list><item>a</item> <item>b</item></list>", "P(\"See\" \" \" \"a\" \"; \" \"b\")"},
        TeiCase{"<hi>a</p>b</hi>", "P({/ \"a\" \"b\"})"}));

INSTANTIATE_TEST_SUITE_P(
    MilestonesAndNotes, Inline,
    ::testing::Values(
        TeiCase{"a<milestone unit=\"Page_Break\" n=\"12\"/>b", "P(\"a\" @@page-break:12 \"b\")"},
        TeiCase{"a<milestone unit=\"line\" resp=\"#Editor\" n=\"3\"/>b",
                "P(\"a\" @@editor:3%line \"b\")"},
        TeiCase{"a<milestone unit=\"card\" n=\"17\"/>", "P(\"a\" @@perseus:card:17%card)"},
        TeiCase{"a<milestone n=\"a b\"/>", "P(\"a\" @@milestone:a-b)"},
        TeiCase{"a<milestone unit=\"page\" n=\"-3\"/>b", "P(\"a\" \" \" \"b\")"},
        TeiCase{"a<milestone unit=\"page\" n=\"1234567890123456789012345\"/>b", "P(\"a\" \" \" \"b\")"},
        TeiCase{"a<milestone unit=\"page\"/>b", "P(\"a\" \" \" \"b\")"},
        TeiCase{"a<note>x</note> b<note><p></p></note> c<note>y</note>",
                "P(\"a\" @^>n1 \" b\" \" c\" @^>n2) [^#n1 P(\"x\")] [^#n2 P(\"y\")]"},
        TeiCase{"a<note><p>x</p><p>y</p></note>", "P(\"a\" @^>n1) [^#n1 P(\"x\") P(\"y\")]"},
        TeiCase{"a<note><p>x</p>\n<p>y</p></note>", "P(\"a\" @^>n1) [^#n1 P(\"x\") P(\"y\")]"},
        TeiCase{"a<note>x<note>y</note></note>", "P(\"a\" @^>n1) [^#n1 [^#n2 P(\"y\")] P(\"x\" @^>n2)]"}));

INSTANTIATE_TEST_SUITE_P(
    Annotations, Inline,
    ::testing::Values(
        TeiCase{"<ref target=\"#n3\">3</ref> <note xml:id=\"n3\">x</note>", "P(@^>n1) [^#n1 P(\"x\")]"},
        TeiCase{"<ref target=\"#ardel2001\" type=\"bibr\">Ardel 2001</ref>", "P({~ @>[(ardel2001) \"Ardel 2001\"})"},
        TeiCase{"<ref target=\"#a #b\">x</ref>", "P({~ @>(a) @>(b) \"x\"})"},
        TeiCase{"<ref target=\"http://x.org/a\">site</ref>", "P(\"site\" \" (\" {>< \"http://x.org/a\"} \")\")"},
        TeiCase{"<ptr target=\"http://x.org/a\"/>", "P({>< \"http://x.org/a\"})"},
        TeiCase{"<ref target=\"#\">x</ref>", "P(\"x\" \" (\" {>< \"#\"} \")\")"},
        TeiCase{"<ref>plain</ref>", "P(\"plain\")"},
        TeiCase{"<ref target=\"Gen.1.1\">Genesis 1:1</ref>", "P({,%ref @?>(Gen.1.1) \"Genesis 1:1\"})"},
        TeiCase{"<persName ref=\"#hamlet\">Hamlet</persName>", "P({,%persname @?:(hamlet) \"Hamlet\"})"},
        TeiCase{"<persName>Hamlet</persName>", "P(\"Hamlet\")"},
        TeiCase{"a<persName ref=\"#h\"/>", "P(\"a\")"},
        TeiCase{"<dateRange from=\"1813-01-28\" to=\"1813-02-01\">then</dateRange>",
                "P({,%date @?-(1813-01-28/1813-02-01) \"then\"})"},
        TeiCase{"<date from=\"1800\">x</date>", "P({,%date @?-(1800/) \"x\"})"},
        TeiCase{"<rs type=\"place\" key=\"Paris\">it</rs><rs type=\"thing\" key=\"k\">t</rs>",
                "P({,%rs @?.(Paris) \"it\"} \"t\")"},
        TeiCase{"<seg ana=\"#a #b\">s</seg>", "P({,%seg @?%(a) @?%(b) \"s\"})"},
        TeiCase{"<q>x</q><q who=\"#a\" aloud=\"false\">y</q>", "P({\"\" \"x\"} {\"\"%said%thought @?:(a) \"y\"})"},
        TeiCase{"a<said direct=\"false\">s</said>", "P(\"a\" {\"\"%said%indirect \"s\"})"},
        TeiCase{"<choice><sic>teh</sic> <corr>the</corr></choice>", "P({~ @?~(teh) \"the\"})"},
        TeiCase{"<choice><sic>a(b</sic><corr>the</corr></choice>", "P(\"the\")"},
        TeiCase{"<choice><sic>teh</sic></choice>", "P(\"teh\")"},
        TeiCase{"<choice><abbr>Dr</abbr><expan>Doctor</expan><expan>Dear</expan></choice>",
                "P({~ @?~(Dr) \"Dear\"})"},
        TeiCase{"<app><lem>A</lem><rdg>B</rdg></app>", "P(\"A\")"},
        TeiCase{"<app><lem>A</lem><rdgGrp><lem>C</lem><rdg>B</rdg></rdgGrp></app>", "P(\"A\" \"C\")"},
        TeiCase{"<s>a</s><s xml:id=\"s 4\">b</s><s>c</s>", "P({~ @!.(1) \"a\"} {~ @!.(s-4) \"b\"} {~ @!.(2) \"c\"})"},
        TeiCase{"<w lemma=\"be\" pos=\"VERB\" msd=\"Case=Nom|Number=Sing\">is</w>",
                "P({~ @!=(be) @!/(VERB) @!%(Case=Nom,Number=Sing) \"is\"})"},
        TeiCase{"<pc type=\"punct\">.</pc><w type=\"x\" ana=\"#e\">w</w>", "P({~ @!/(punct) \".\"} {~ @!/(x) @?%(e) \"w\"})"}));

INSTANTIATE_TEST_SUITE_P(
    Errors, Inline,
    ::testing::Values(
        TeiCase{"the quick brown fox <foo/>",
                "error: missing or unreadable resource: tei import: unsupported Open { name: \"foo\", attrs: [], "
                "self_closing: true } inline (near: \"...the quick brown fox\")"},
        TeiCase{"<hi>a</div>",
                "error: missing or unreadable resource: tei import: unsupported Close(\"div\") inline (near: "
                "\"...a\")"},
        TeiCase{"<pc>.</pc>",
                "error: missing or unreadable resource: tei import: unsupported Open { name: \"pc\", attrs: [], "
                "self_closing: false } inline (near: \"...\")"},
        TeiCase{"<list><p>x</p></list>",
                "error: missing or unreadable resource: tei import: unsupported Open { name: \"p\", attrs: [], "
                "self_closing: false } in an inline list"},
        TeiCase{"<choice>x<corr>y</corr></choice>",
                "error: missing or unreadable resource: tei import: unsupported Text(\"x\") in <choice>"},
        TeiCase{"<choice><corr>y</corr>",
                "error: missing or unreadable resource: tei import: unsupported Close(\"p\") in <choice>"},
        TeiCase{"<app><lem>y</lem>", "error: missing or unreadable resource: tei import: unterminated <app>"},
        TeiCase{"<hi>y",
                "error: missing or unreadable resource: tei import: unsupported Close(\"body\") inline (near: "
                "\"...y\")"}));

// The context of the error is the last 60 characters of the text before it.
TEST(InlineError, KeepsTheLastSixtyCharacters) {
    const std::string before(70, 'x');
    const std::string shown = imported_body("<p>" + before + "é<foo/></p>");
    EXPECT_NE(shown.find("(near: \"..." + std::string(59, 'x') + "é\")"), std::string::npos) << shown;
}

}  // namespace
}  // namespace tolvo::vemra::test
