// Block content of TEI bodies as case tables: divisions and heads, loose
// text, paragraphs, quotations and citations, epigraphs, notes and
// figures, lists and tables, verse, drama, the apparatus, and the
// block-level errors.
#include "libs/vemra/import/tei_cases.h"

namespace tolvo::vemra::test {
namespace {

class Blocks : public ::testing::TestWithParam<TeiCase> {};

TEST_P(Blocks, ConvertsTheBody) {
    EXPECT_EQ(imported_body(GetParam().input), shown_as("solmira", GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Divisions, Blocks,
    ::testing::Values(
        TeiCase{"<div type=\"chapter\"><head>One</head><p>Text</p></div>", "[=== <\"One\"> P(\"Text\")]"},
        TeiCase{"<div><head>A</head><div><head>B</head><p>x</p></div></div>",
                "[=== <\"A\"> [# <\"B\"> P(\"x\")]]"},
        TeiCase{"<div type=\"part\"><head>A</head><div><head>B</head><p>x</p></div></div>",
                "[== <\"A\"> [=== <\"B\"> P(\"x\")]]"},
        TeiCase{"<div1><head>A</head><div2><head>B</head><p>x</p></div2></div1>",
                "[=== <\"A\"> [# <\"B\"> P(\"x\")]]"},
        TeiCase{"<div><p>x</p></div><p>y</p>", "[=== P(\"x\")] P(\"y\")"},
        TeiCase{"<div><milestone unit=\"page\" n=\"1\"/><head>H</head><p>x</p></div>",
                "[=== <\"H\"> P(@@page:1) P(\"x\")]"},
        TeiCase{"<div><p>x</p><head>Late</head></div>", "[=== P(\"x\") P({,%head \"Late\"})]"},
        TeiCase{"<div><head>Refs</head><listBibl><bibl xml:id=\"b\">B</bibl></listBibl></div>",
                "E:refmira[[&%misc <\"b\"> [: <\"note\"> P(\"B\")]]]"},
        TeiCase{"<div><head>Only</head></div>", "[=== <\"Only\">]"},
        TeiCase{"<div><div><div><div><div><div><head>deep</head><p>x</p></div></div></div></div></div></div>",
                "[=== [# [## [### [#### [#### <\"deep\"> P(\"x\")]]]]]]"}));

INSTANTIATE_TEST_SUITE_P(
    Paragraphs, Blocks,
    ::testing::Values(
        TeiCase{"<p/><p></p>", ""},
        TeiCase{"<p ana=\"#a #b\">x</p>", "P(@?%(a) @?%(b) \"x\")"},
        TeiCase{"<p>a</p> , <p>b</p>...<p>c</p>", "P(\"a\") P(\"b\") P(\"c\")"},
        TeiCase{"<p>a</p>?!?!<p>b</p>", "P(\"a\") P(\"?!?!\") P(\"b\")"},
        TeiCase{"loose <hi>text</hi> here<p>p</p>", "P(\"loose \" {/ \"text\"} \" here\") P(\"p\")"},
        TeiCase{"<hi>a</hi><milestone unit=\"page\" n=\"2\"/>b", "P({/ \"a\"}) P(@@page:2) P(\"b\")"},
        TeiCase{"<p>x</p></p><p>y</p>", "P(\"x\") P(\"y\")"},
        TeiCase{"<label>L</label><speaker>S</speaker><dateline>D</dateline><salute>Dear</salute><signed>Me</signed>",
                "P({,%label \"L\"}) P({,%speaker \"S\"}) P({-/ \"D\"}) P({-= \"Dear\"}) P({-_ \"Me\"})"},
        TeiCase{"<opener><salute>Hi</salute></opener><closer><signed>Bye</signed></closer>",
                "P({-= \"Hi\"}) P({-_ \"Bye\"})"},
        TeiCase{"<stage>Exit</stage>", "[:[ P(\"Exit\")]"},
        TeiCase{"<trailer>The End</trailer><noteGrp><note>a</note></noteGrp><postscript><p>PS</p></postscript>",
                "P({-/ \"The End\"}) [^! P(\"a\")] P(\"PS\")"},
        TeiCase{"<metamark function=\"line\"/><metamark function=\"other\">x</metamark>", "P({** \" * * * \"})"},
        TeiCase{"<pb n=\"1\"/><gap><desc>lost</desc></gap><pb>page</pb><p>x</p>", "P(\"x\")"},
        TeiCase{"<lb/><space/><desc>d</desc><p>x</p>", "P(\"x\")"},
        // Column and gathering breaks are breaks like a page's; forme work holds no text of the work.
        TeiCase{"<cb n=\"2\"/><gb/><fw type=\"header\">HEAD</fw><p>x<cb/>y<fw type=\"catch\">catch</fw></p>"
                "<lg><l>a</l><fw>2</fw><cb/><l>b</l></lg>",
                "P(\"x\" \" \" \"y\") [~~ /\"a\" /\"b\"]"}));

INSTANTIATE_TEST_SUITE_P(
    QuotesNotesFigures, Blocks,
    ::testing::Values(
        TeiCase{"<quote><p>a</p><p>b</p></quote>", "[\" P(\"a\") P(\"b\")]"},
        TeiCase{"<quote>text <hi>x</hi></quote>", "[\" P(\"text \" {/ \"x\"})]"},
        TeiCase{"<quote><milestone unit=\"l\" n=\"1\"/><l>a</l></quote>", "[\" P(@@l:1) [~~ /\"a\"]]"},
        // A play quoting a speech
        TeiCase{"<quote><sp who=\"#e\"><speaker>EUCLIO.</speaker><l>Tace.</l></sp></quote>",
                "[\" [~:~ <@?:(e) \"EUCLIO.\"> /\"Tace.\"]]"},
        TeiCase{"<cit><quote>q</quote><bibl>A</bibl><bibl>B</bibl></cit>", "[\" P(\"q\") _<\"B\">]"},
        TeiCase{"<epigraph><cit><quote><lg><l>a</l></lg></quote><bibl>Hom.</bibl></cit></epigraph>",
                "[\"/ [~~ /\"a\"] _<\"Hom.\">]"},
        TeiCase{"<note>n</note>", "[^! P(\"n\")]"},
        TeiCase{"<note/><note></note>", "[^! P()]"},
        TeiCase{"<note><p>a</p><p/></note>", "[^! P(\"a\") P()]"},
        TeiCase{"<note> <p>a</p></note>", "[^! P(\"a\")]"},
        TeiCase{"<figure xml:id=\"f1\"><graphic url=\"a.png\"/><graphic/><head>One</head><head>Two</head></figure>",
                "[<#f1 <\"Two\"> M(a.png)]"},
        TeiCase{"<figure><head>c<note>n</note></head></figure>", "[< <\"c\" @^>n1>] [^#n1 P(\"n\")]"},
        TeiCase{"<figure><p>cap</p><p>no</p><graphic url=\"b.png\"></graphic></figure>", "[< <\"cap\"> M(b.png)]"}));

INSTANTIATE_TEST_SUITE_P(
    ListsAndTables, Blocks,
    ::testing::Values(
        TeiCase{"<list><item>a</item><item>b</item></list>", "[-- [- P(\"a\")] [- P(\"b\")]]"},
        TeiCase{"<list type=\"ordered\"><item>a</item><item>b</item></list>",
                "[.. [.-(1) P(\"a\")] [.-(2) P(\"b\")]]"},
        TeiCase{"<list type=\"ordered\"><label>x</label><item>y</item><item>z</item></list>",
                "[::; [:: <\"x\"> [; P(\"y\")]] [.-(1) P(\"z\")]]"},
        TeiCase{"<list><label>x</label><label>w</label><item>y</item><label>dropped</label></list>",
                "[::; [:: <\"w\"> [; P(\"y\")]]]"},
        TeiCase{"<list><label></label><item>y</item></list>", "[-- [- P(\"y\")]]"},
        TeiCase{"<list><head>Contents</head><item>a</item></list>", "[-- P({#_ \"Contents\"}) [- P(\"a\")]]"},
        TeiCase{"<table><head>T</head><row role=\"label\"><cell>h</cell><cell/><cell/><cell/><cell/><cell/></row>"
                "<row><cell cols=\"3\" rows=\"1\">x</cell><cell cols=\"+2\"/><cell/></row></table>",
                "[+ <\"T\"> [+= [+: P(\"h\")] [+:] [+:] [+:] [+:] [+:]] [+- [+: P(@+>(3) \" \" \"x\")] [+: "
                "P(@+>(+2))] [+:]]]"},
        TeiCase{"<table><row><cell cols=\"2x\">a</cell><cell cols=\"-2\">b</cell><cell rows=\"+\">c</cell>"
                "<cell rows=\"2\">d</cell></row><row><cell/><cell/><cell/></row></table>",
                "[+ [+- [+: P(\"a\")] [+: P(\"b\")] [+: P(\"c\")] [+: P(@+_(2) \" \" \"d\")]] [+- [+:] [+:] [+:]]]"}));

INSTANTIATE_TEST_SUITE_P(
    Verse, Blocks,
    ::testing::Values(
        TeiCase{"<lg><head>Song</head><l>a</l><l>b</l></lg>", "[~~ <\"Song\"> /\"a\" /\"b\"]"},
        TeiCase{"<lg><lg><l>a</l></lg><lg><head>II</head><l>b</l></lg></lg>",
                "[~~ /\"a\" ; /{,%head \"II\"} /\"b\"]"},
        TeiCase{"<lg><l>a</l><lg><l>b</l></lg><l>c</l></lg>", "[~~ /\"a\" ; /\"b\" ; /\"c\"]"},
        TeiCase{"<lg><l>x</l><note>n</note></lg>", "[~~ /\"x\" @^>n1] [^#n1 P(\"n\")]"},
        TeiCase{"<lg><note>n</note><l>x</l></lg>", "[~~ /@^>n1 /\"x\"] [^#n1 P(\"n\")]"},
        TeiCase{"<lg><gap/><milestone unit=\"line\" n=\"5\"/></lg>", "[~~ /\"[\u2026]\" /@@line:5]"},
        TeiCase{"<l>a</l>\n<l/><l>b</l><p>c</p>", "[~~ /\"a\" /\"b\"] P(\"c\")"},
        TeiCase{"<ab type=\"Song\"><lg><l>a</l></lg><lg></lg><lg><l>b</l></lg></ab>", "[~~%song /\"a\" ; /\"b\"]"},
        TeiCase{"<ab>plain <hi>text</hi></ab>", "P(\"plain \" {/ \"text\"})"},
        TeiCase{"<p>a <quote type=\"verse\"><l>b</l><l>c</l></quote></p>", "P(\"a \" {\"\" \"b\" \" / \" \"c\"})"},
        TeiCase{"<p><quote><lg><l>a</l><l>b</l></lg><bibl>Hom.</bibl></quote></p>",
                "P({\"\" \"a\" \" / \" \"b\" \" \" \"Hom.\" \" \"})"},
        TeiCase{"<p><quote type=\"verse\"><note>x</note><l>a</l><milestone/></quote></p>", "P({\"\" \"a\" \" \"})"}));

INSTANTIATE_TEST_SUITE_P(
    Drama, Blocks,
    ::testing::Values(
        TeiCase{"<sp who=\"#ham\"><speaker>HAMLET.</speaker><p>a</p><p>b</p></sp>",
                "[: <@?:(ham) \"HAMLET.\"> P(\"a\") P(\"b\")]"},
        TeiCase{"<sp><speaker>A</speaker><lg><l>1</l><l>2</l></lg><lg><l>3</l><l>4</l></lg></sp>",
                "[~:~ <\"A\"> /\"1\" /\"2\" /\"3\" /\"4\"]"},
        TeiCase{"<sp><lg><l>1</l></lg><stage>aside</stage><gap/></sp>", "[~~ /\"1\" /{:( \"aside\"} /\"[\u2026]\"]"},
        TeiCase{"<sp><speaker>A</speaker><l>1</l><p>prose</p></sp>", "[~:~ <\"A\"> /\"1\" /{,%p \"prose\"}]"},
        TeiCase{"<sp who=\"#x\"><p>no speaker</p></sp>", "P(\"no speaker\")"},
        // The speaker names the whole speech, stage directions before it included.
        TeiCase{"<sp who=\"#mac\"><stage>Aside.</stage> <speaker>MACBETH.</speaker><l>a</l><l>b</l></sp><p>after</p>",
                "[~:~ <@?:(mac) \"MACBETH.\"> /{:( \"Aside.\"} /\"a\" /\"b\"] P(\"after\")"},
        TeiCase{"<sp><stage>Enter.</stage><stage>Aside.</stage><speaker>A</speaker><p>x</p></sp><p>after</p>",
                "[: <\"A\"> [:[ P(\"Enter.\")] [:[ P(\"Aside.\")] P(\"x\")] P(\"after\")"},
        TeiCase{"<sp><stage>s</stage><l>a</l></sp>", "[~~ /{:( \"s\"} /\"a\"]"},
        // One verse block holds every line of the speech; a stage direction
        // between them stands in its place as a line of its own.
        TeiCase{"<sp><speaker>A</speaker><l>1</l><stage>s</stage><l>2</l></sp>", "[~:~ <\"A\"> /\"1\" /{:( \"s\"} /\"2\"]"},
        // Notes right after the speaker gloss it: their callouts follow the speaker's words.
        TeiCase{"<sp><speaker>A.</speaker><note>g0</note><l>1,</l><l>2,</l><note>g1</note><l>3,</l><note>g2</note>"
                "<l>4.</l></sp>",
                "[~:~ <\"A.\" @^>n1> /\"1,\" /\"2,\" @^>n2 /\"3,\" @^>n3 /\"4.\"] [^#n1 P(\"g0\")] [^#n2 P(\"g1\")] "
                "[^#n3 P(\"g2\")]"},
        TeiCase{"<sp><speaker>A.</speaker> <note>g0</note> <p>Words.</p></sp>", "[: <\"A.\" @^>n1> P(\"Words.\")] [^#n1 P(\"g0\")]"},
        // A note between the blocks of a speech is a footnote called out at the end of the block before.
        TeiCase{"<sp><speaker>A</speaker><p>x</p><note>n</note><stage>s</stage><note>m</note></sp>",
                "[: <\"A\"> P(\"x\" @^>n1) [^#n1 P(\"n\")] [:[ P(\"s\" @^>n2)] [^#n2 P(\"m\")]]"},
        // Notes in a row are all called out from the block before the first.
        TeiCase{"<sp><speaker>A</speaker><list><item>i</item></list><note>n</note><note>m</note><p>x</p><note>o</note></sp>",
                "[: <\"A\"> [-- [- P(\"i\")]] P(@^>n1 @^>n2) [^#n1 P(\"n\")] [^#n2 P(\"m\")] P(\"x\" @^>n3) "
                "[^#n3 P(\"o\")]]"},
        // A speech that mixes prose and verse is one verse block: its paragraphs and stage
        // directions stand in their places as lines of their own, and lines quoted in a
        // paragraph or sung in a quotation are lines of it.
        TeiCase{"<sp><speaker>A</speaker><p>x</p><l>1</l><stage>s</stage><l>2</l><stage>t</stage><p>y</p></sp>",
                "[~:~ <\"A\"> /{,%p \"x\"} /\"1\" /{:( \"s\"} /\"2\" /{:( \"t\"} /{,%p \"y\"}]"},
        TeiCase{"<sp><speaker>S</speaker><p><q type=\"song\"> <l>1</l> <l>2</l> </q></p><p>x</p><stage>s</stage>"
                "<q type=\"song\"><lg><l>3</l></lg><lg><l>4</l></lg></q><p>y</p></sp>",
                "[~:~ <\"S\"> /\"1\" /\"2\" /{,%p \"x\"} /{:( \"s\"} /\"3\" /\"4\" /{,%p \"y\"}]"},
        // A paragraph with words of its own around the verse it quotes stays prose, the
        // quoted verse in its text.
        TeiCase{"<sp><speaker>S</speaker><p>so <q><l>1</l></q></p><l>2</l></sp>",
                "[~:~ <\"S\"> /{,%p \"so \" {\"\" \"1\"}} /\"2\"]"},
        TeiCase{"<sp><stage>s</stage><speaker>A</speaker><l>a</l>",
                "error: missing or unreadable resource: tei import: unterminated <sp>"},
        TeiCase{"<sp><l>a</l><l>b</l><note>n</note></sp>", "[~~ /\"a\" /\"b\" @^>n1] [^#n1 P(\"n\")]"},
        TeiCase{"<said who=\"#h\"><label>HAMLET.</label>Words</said>", "[: <@?:(h) \"HAMLET\"> P(\"Words\")]"},
        TeiCase{"<p><said><label>A.<note>n</note></label> w</said></p>", "[: <\"A\" @^>n1> P(\"w\") [^#n1 P(\"n\")]]"},
        TeiCase{"<said>plain</said>", "D[P(\"plain\")]"},
        TeiCase{"<said ana=\"#x\" direct=\"false\">w<note>n</note></said>",
                "D[P({:-%indirect @?%(x) \"w\" @^>n1}) [^#n1 P(\"n\")]]"},
        TeiCase{"<p> <said who=\"#h\" aloud=\"false\">w</said> </p>", "D[P({:-%thought @?:(h) \"w\"})]"},
        TeiCase{"<said><milestone unit=\"page\" n=\"4\"/>w</said>", "D[P(@@page:4 \"w\")]"},
        TeiCase{"<castList><head>Persons</head><castItem xml:id=\"ham\">Hamlet</castItem>"
                "<castGroup><castItem xml:id=\"a b\">Ophelia</castItem><roleDesc>a lady</roleDesc></castGroup></castList>",
                "P({#_ \"Persons\"}) P({:! \"Hamlet\"}) P({:! \"Ophelia\"}) P(\"a lady\")"},
        TeiCase{"<listPerson><head>People</head><person xml:id=\"p1\"><persName>Ann</persName>"
                "<note>a writer</note></person><listPerson><person><persName>Bo</persName><birth>1</birth></person>"
                "</listPerson><person><note>nameless</note></person></listPerson>",
                "P({#_ \"People\"}) [:!!#p1 <\"Ann\"> P(\"a writer\")] P({:! \"Bo\"})"},
        TeiCase{"<app><lem><p>a</p></lem><rdg><p>b</p></rdg></app><app><lem> c </lem></app>", "P(\"a\") P(\"c\")"}));

INSTANTIATE_TEST_SUITE_P(
    Errors, Blocks,
    ::testing::Values(
        TeiCase{"<foo/>",
                "error: missing or unreadable resource: tei import: unsupported Open { name: \"foo\", attrs: [], "
                "self_closing: true } at block level"},
        TeiCase{"</hi>", "error: missing or unreadable resource: tei import: unsupported Close(\"hi\") at block level"},
        TeiCase{"<cit><p>x</p></cit>",
                "error: missing or unreadable resource: tei import: unsupported Open { name: \"p\", attrs: [], "
                "self_closing: false } in <cit>"},
        TeiCase{"<lg><l>a</l>stray</lg>",
                "error: missing or unreadable resource: tei import: unsupported Text(\"stray\") in <lg>"},
        TeiCase{"<sp><l>a</l>text<l>b</l></sp>",
                "error: missing or unreadable resource: tei import: unsupported Text(\"text\") in a verse speech"},
        TeiCase{"<list>x</list>", "error: missing or unreadable resource: tei import: unsupported Text(\"x\") in <list>"},
        TeiCase{"<table><row>x</row></table>",
                "error: missing or unreadable resource: tei import: unsupported Some(Text(\"x\")) in <row>"},
        TeiCase{"<table><cell/></table>",
                "error: missing or unreadable resource: tei import: unsupported Open { name: \"cell\", attrs: [], "
                "self_closing: true } in <table>"},
        TeiCase{"<p><quote><l>a</l><hi>b</hi></quote></p>",
                "error: missing or unreadable resource: tei import: unsupported Open { name: \"hi\", attrs: [], "
                "self_closing: false } in a verse quote"},
        TeiCase{"<listPerson></p></listPerson>",
                "error: missing or unreadable resource: tei import: unsupported Close(\"p\") in <listPerson>"},
        TeiCase{"<castList>x</castList>",
                "error: missing or unreadable resource: tei import: unsupported Text(\"x\") in <castList>"},
        TeiCase{"<figure><p>x</p><list/></figure>",
                "error: missing or unreadable resource: tei import: unsupported Open { name: \"list\", attrs: [], "
                "self_closing: true } in <figure>"},
        TeiCase{"<ab><l>a</l>b</ab>",
                "error: missing or unreadable resource: tei import: unsupported Text(\"b\") in an <ab> verse"}));

// Nesting deeper than the guard allows fails cleanly, at block level and in
// running text alike, and leaves the thread's depth where it was.
TEST(Nesting, DeepInputIsRefused) {
    for (std::string_view element : {"div", "hi", "lg", "quote"}) {
        std::string text;
        for (int i = 0; i < 200; ++i) text += "<" + std::string(element) + ">";
        const std::string shown = imported_body(element == "hi" ? "<p>" + text + "</p>" : text);
        EXPECT_EQ(shown, "error: missing or unreadable resource: tei import: nesting deeper than 64 levels") << element;
    }
}

}  // namespace
}  // namespace tolvo::vemra::test
