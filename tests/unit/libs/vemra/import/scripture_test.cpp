// Scripture references and milestones: USFM-style references in the OSIS
// form, the reference milestones of a finished document, the book names
// that OSIS writes, and one passage written in USX, USFM and OSIS that must
// give the same books, chapters, verses, poetry and notes.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/text/white_space.h"
#include "libs/vemra/import/osis/osis.h"
#include "libs/vemra/import/scripture/references.h"
#include "libs/vemra/import/scripture_cases.h"
#include "libs/vemra/import/usfm/usfm.h"
#include "libs/vemra/import/usx/usx.h"
#include "libs/vemra/text/helpers.h"
#include "unicode/case.h"

namespace tolvo::vemra::test {
namespace {

struct RefCase {
    std::string reference;
    std::optional<std::string> osis;
};

void PrintTo(const RefCase& c, std::ostream* out) { *out << c.reference; }

class OsisReference : public ::testing::TestWithParam<RefCase> {};

TEST_P(OsisReference, Converts) { EXPECT_EQ(usx_ref_to_osis(GetParam().reference), GetParam().osis); }

INSTANTIATE_TEST_SUITE_P(
    Table, OsisReference,
    ::testing::Values(RefCase{"GEN", "Gen"}, RefCase{"gen 1:1", "Gen.1.1"}, RefCase{"GEN 1:1-3", "Gen.1.1-Gen.1.3"},
                      RefCase{"GEN 1-3", "Gen.1-Gen.3"}, RefCase{"GEN 1:1-2:3", "Gen.1.1-Gen.2.3"},
                      RefCase{"  PSA  23 ", "Ps.23"}, RefCase{"1CO 13:4-7", "1Cor.13.4-1Cor.13.7"},
                      RefCase{"MAT 3 : 1 - 4", "Matt.3.1-Matt.3.4"}, RefCase{"pss 1", "PssSol.1"},
                      RefCase{"GEN a:1", std::nullopt}, RefCase{"XYZ 1:1", std::nullopt},
                      RefCase{"GEN :1", std::nullopt}, RefCase{"", std::nullopt},
                      RefCase{"GEN 1:a", std::nullopt}, RefCase{"GEN 1:", std::nullopt},
                      RefCase{"GEN 1:1-", std::nullopt}, RefCase{"GEN 1:1-x", std::nullopt},
                      RefCase{"GEN 1:1-2:", std::nullopt}, RefCase{"GEN 1:1b", std::nullopt},
                      RefCase{"GENESISGENESISGENESIS 1", std::nullopt}));

EndoNode milestone(std::string scheme, std::string value) {
    return EndoNode{endo::Milestone{std::move(scheme), std::move(value), {}, std::nullopt}};
}

ParaNode book(std::string code, std::vector<ParaNode> blocks) {
    return block("#", std::move(blocks), BlockSlots{{text(std::move(code))}, {}, std::nullopt, {}});
}

ParaNode chapter(std::string n) { return paragraph({mono("##", std::move(n))}); }

struct MilestoneCase {
    std::string name;
    std::vector<ParaNode> blocks;
    std::string expected;
};

void PrintTo(const MilestoneCase& c, std::ostream* out) { *out << c.name; }

class ReferenceMilestones : public ::testing::TestWithParam<MilestoneCase> {};

TEST_P(ReferenceMilestones, ReplaceChaptersAndVerses) {
    VemraDocument document{"ve-usfm", GetParam().blocks, std::nullopt};
    load_usfm_dialektos(document, "bible");
    EXPECT_EQ(dump(document.blocks), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReferenceMilestones,
    ::testing::Values(
        MilestoneCase{"chapter and verses",
                      {book("gen", {chapter("1"), paragraph({mono("|", "1"), text(" a "), mono("|", "2")})})},
                      "[# <\"gen\"> P(@@bible:gen.1) P(@@bible:gen.1.1 \" a \" @@bible:gen.1.2)]"},
        MilestoneCase{"a lemma resolved through the book aliases",
                      {book(" Genesis ", {chapter("1"), paragraph({mono("|", "1")})}),
                       book("1kgs", {chapter("2"), paragraph({mono("|", "3")})})},
                      "[# <\" Genesis \"> P(@@bible:gen.1) P(@@bible:gen.1.1)] "
                      "[# <\"1kgs\"> P(@@bible:%end) P(@@bible:1ki.2) P(@@bible:1ki.2.3)]"},
        MilestoneCase{"a verse's end ends its citation",
                      {book("gen", {chapter("1"), paragraph({mono("|", "1"), text("a"), mono("|", "")}),
                                    paragraph({text("b")})})},
                      "[# <\"gen\"> P(@@bible:gen.1) P(@@bible:gen.1.1 \"a\" @@bible:%end) P(\"b\")]"},
        MilestoneCase{"an unknown book is kept",
                      {book("nowhere", {chapter("1"), paragraph({mono("|", "1")})})},
                      "[# <\"nowhere\"> P(@@bible:nowhere.1) P(@@bible:nowhere.1.1)]"},
        MilestoneCase{"verses before a book's first chapter stay",
                      {book("gen", {paragraph({mono("|", "1")}), chapter("1")}),
                       book("exo", {paragraph({mono("|", "1"), mono("|", "")}), chapter("")})},
                      "[# <\"gen\"> P(@|(1)) P(@@bible:gen.1)] [# <\"exo\"> P(@@bible:%end) P(@|(1) @|()) P(@##())]"},
        MilestoneCase{"spans, typed blocks, stichoi and other sims are entered",
                      {book("psa",
                            {chapter("23"), paragraph({span("_", {span(",", {mono("|", "1")}, {"nd"})}, {"d"})}),
                             ParaNode{para::StichoiBlock{1, "~", {}, {{{span(",", {mono("|", "2")}, {"q1"})}}}, {},
                                                         {}, std::nullopt, {}}},
                             block("^", {paragraph({mono("|", "3")})})})},
                      "[# <\"psa\"> P(@@bible:psa.23) P({_%d {,%nd @@bible:psa.23.1}}) "
                      "[~~ /{,%q1 @@bible:psa.23.2}] [^ P(@@bible:psa.23.3)]]"},
        MilestoneCase{"without a book the values start with a dot",
                      {chapter("1"), paragraph({mono("|", "1")})}, "P(@@bible:.1) P(@@bible:.1.1)"},
        MilestoneCase{"page and section milestones adopt the name",
                      {paragraph({milestone("page", "12"), milestone("section", "3"), milestone("line", "4")})},
                      "P(@@bible:12%page @@bible:3%section @@line:4)"},
        MilestoneCase{"unless the name is in use",
                      {paragraph({milestone("page", "12"), milestone("bible", "x")})},
                      "P(@@page:12 @@bible:x)"}));

// Every OSIS book name, lower-cased as the OSIS importer writes it, resolves
// to the book code that USX and USFM write, so the milestones agree.
TEST(BookNames, EveryOsisBookNameResolvesToItsCode) {
    auto usfm = resolve_dialektos_in(MemorySource{}, "ve-usfm");
    ASSERT_TRUE(usfm);
    const Vocabulary& books = usfm->vocabularies.at("books");
    ASSERT_EQ(books.size(), 87u);
    for (const auto& [code, aliases] : books) {
        auto osis = usx_ref_to_osis(code);
        ASSERT_TRUE(osis) << code;
        EXPECT_EQ(canonical_term(books, lower_text(*osis)), code) << *osis;
    }
}

// A line of running text as the passage tests compare it: texts, phrase
// markers, milestones and notes (kind and origin only), white space
// collapsed. The ends of verses are left out: each format marks them where
// it does (USX where a verse says so, OSIS also at a verse's close).
void summarise(const std::vector<EndoNode>& nodes, std::string& out) {
    for (const EndoNode& node : nodes) {
        if (const auto* t = node.node.get_if<endo::Text>()) {
            out += t->text;
        } else if (const auto* m = node.node.get_if<endo::Milestone>()) {
            if (!m->value.empty()) out += " {" + m->value + "} ";
        } else if (const auto* s = node.node.get_if<endo::SimSpan>()) {
            if (s->sim != "^") {
                out += "<" + s->genoses.at(0) + " ";
                summarise(s->grammata, out);
                out += ">";
                continue;
            }
            out += " [" + s->genoses.at(0);
            for (const EndoNode& part : s->grammata) {
                const auto* origin = part.node.get_if<endo::SimSpan>();
                if (origin && (origin->genoses == Genoses{"fr"} || origin->genoses == Genoses{"xo"})) {
                    out += " " + concat_text_nodes(origin->grammata);
                }
            }
            out += "] ";
        } else if (const auto* mono = node.node.get_if<endo::Monosim>()) {
            out += " @" + mono->sim + "(" + mono->parameter + ") ";
        }
    }
}

std::string summary_line(const std::vector<EndoNode>& nodes) {
    std::string raw;
    summarise(nodes, raw);
    return std::string(trim_white_space(collapse_white_space(raw)));
}

std::vector<std::string> passage_summary(Importer import, std::string_view text) {
    auto document = import(text);
    EXPECT_TRUE(document) << vemra_error_display(document.error());
    if (!document) return {};
    if (auto failure = kanonize_failure(*document)) ADD_FAILURE() << "not canonical: " << *failure;
    load_usfm_dialektos(*document, "bible");
    std::vector<std::string> lines;
    for (const ParaNode& division : document->blocks) {
        const auto& books = division.node.get<para::SimBlock>();
        lines.push_back("book");
        for (const ParaNode& part : books.grammata) {
            const auto* p = part.node.get_if<para::Paragraph>();
            if (p && !summary_line(p->content).empty()) lines.push_back("P " + summary_line(p->content));
            if (const auto* verse = part.node.get_if<para::StichoiBlock>()) {
                for (const Strophe& strophe : verse->strophes) {
                    lines.push_back("strophe");
                    for (const Stichos& line : strophe) lines.push_back("line " + summary_line(line));
                }
            }
        }
    }
    return lines;
}

// Psalm 23:1-3 and John 1:1-2 in the Authorized Version.
constexpr std::string_view kUsfm = R"(\id PSA
\c 23
\d A Psalm of David.
\q1
\v 1 The \nd LORD\nd* is my shepherd;
\q2 I shall not want.
\b
\q1
\v 2 He maketh me to lie down in green pastures:\f + \fr 23.2 \ft Heb. pastures of
tender grass\f*
\q2 he leadeth me beside the still waters.\x - \xo 23.2 \xt Rev 7:17\x*
\q1
\v 3 He restoreth my soul:
\id JHN
\c 1
\s The Word
\p
\v 1 In the beginning was the Word, \wj and the Word was God.\wj*
\v 2 The same was in the beginning with God.
)";

constexpr std::string_view kUsx = R"(<?xml version="1.0" encoding="utf-8"?>
<usx version="3.0">
  <book code="PSA" style="id">The Psalms</book>
  <chapter number="23" style="c" sid="PSA 23"/>
  <para style="d">A Psalm of David.</para>
  <para style="q1"><verse number="1" style="v" sid="PSA 23:1"/>The <char style="nd">LORD</char> is my shepherd;</para>
  <para style="q2">I shall not want.<verse eid="PSA 23:1"/></para>
  <para style="b"/>
  <para style="q1"><verse number="2" style="v" sid="PSA 23:2"/>He maketh me to lie down in green pastures:<note
    caller="+" style="f"><char style="fr">23.2 </char><char style="ft">Heb. pastures of tender grass</char></note></para>
  <para style="q2">he leadeth me beside the still waters.<note caller="-" style="x"><char
    style="xo">23.2 </char><char style="xt">Rev 7:17</char></note></para>
  <para style="q1"><verse number="3" style="v"/>He restoreth my soul:</para>
  <chapter eid="PSA 23"/>
  <book code="JHN" style="id"/>
  <chapter number="1" style="c"/>
  <para style="s">The Word</para>
  <para style="p"><verse number="1" style="v"/>In the beginning was the Word, <char style="wj">and the Word
    was God.</char> <verse number="2" style="v"/>The same was in the beginning with God.</para>
</usx>
)";

constexpr std::string_view kOsis = R"(<?xml version="1.0" encoding="UTF-8"?>
<osis xmlns="http://www.bibletechnologies.net/2003/OSIS/namespace">
<osisText osisIDWork="KJV"><header><work osisWork="KJV"><title>Authorized Version</title></work></header>
<div type="bookGroup">
<div type="book" osisID="Ps"><chapter osisID="Ps.23">
  <title type="psalm">A Psalm of David.</title>
  <lg><l level="1"><verse osisID="Ps.23.1"/>The <divineName>LORD</divineName> is my shepherd;</l>
      <l level="2">I shall not want.</l></lg>
  <lg><l level="1"><verse osisID="Ps.23.2"/>He maketh me to lie down in green pastures:<note><reference>23.2</reference>
      Heb. pastures of tender grass</note></l>
      <l level="2">he leadeth me beside the still waters.<note type="crossReference"><reference>23.2</reference>
      Rev 7:17</note></l>
      <l level="1"><verse osisID="Ps.23.3"/>He restoreth my soul:</l></lg>
</chapter></div>
<div type="book" osisID="John"><chapter sID="John.1" osisID="John.1"/>
  <title>The Word</title>
  <p><verse sID="John.1.1" osisID="John.1.1"/>In the beginning was the Word, <q who="Jesus">and the Word was
  God.</q><verse eID="John.1.1"/> <verse sID="John.1.2" osisID="John.1.2"/>The same was in the beginning with God.<verse
  eID="John.1.2"/></p>
<chapter eID="John.1"/></div>
</div></osisText></osis>
)";

TEST(Passage, ReadsAlikeInUsxUsfmAndOsis) {
    const std::vector<std::string> expected{
        "book",
        "P {psa.23}",
        "P <d A Psalm of David.>",
        "strophe",
        "line <q1 {psa.23.1} The <nd LORD> is my shepherd;>",
        "line <q2 I shall not want.>",
        "strophe",
        "line <q1 {psa.23.2} He maketh me to lie down in green pastures: [f 23.2] >",
        "line <q2 he leadeth me beside the still waters. [x 23.2] >",
        "line <q1 {psa.23.3} He restoreth my soul:>",
        "book",
        "P {jhn.1}",
        "P <s1 The Word>",
        "P {jhn.1.1} In the beginning was the Word, <wj @?:(Jesus) and the Word was God.> {jhn.1.2} The same was in "
        "the beginning with God.",
    };
    EXPECT_EQ(passage_summary(import_usfm, kUsfm), expected);
    EXPECT_EQ(passage_summary(import_usx, kUsx), expected);
    EXPECT_EQ(passage_summary(import_osis, kOsis), expected);
}

}  // namespace
}  // namespace tolvo::vemra::test
