// The document parser: declaration lines, inline runs and block forms read
// into nodes (shown compactly), and every error with its place and text.
#include <gtest/gtest.h>

#include <string>

#include "libs/vemra/syntax/document.h"
#include "libs/vemra/syntax/endo.h"

namespace tolvo::vemra {
namespace {

std::string show(const std::vector<EndoNode>& nodes);
std::string show(const std::vector<ParaNode>& blocks);

std::string suffix(const Genoses& genoses, const std::optional<std::string>& onym) {
    std::string out;
    if (onym) out += "(" + *onym + ")";
    for (const std::string& g : genoses) out += "." + g;
    return out;
}

std::string show(const EndoNode& node) {
    return node.node.visit(
        [](const auto& n) -> std::string {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, endo::Text>) return "'" + n.text + "'";
            if constexpr (std::is_same_v<T, endo::SimSpan>) return "span " + n.sim + "[" + show(n.grammata) + "]" + suffix(n.genoses, n.onym);
            if constexpr (std::is_same_v<T, endo::Verbatim>) return "verbatim '" + n.text + "'" + suffix(n.genoses, n.onym);
            if constexpr (std::is_same_v<T, endo::Diaphane>) return "diaphane[" + show(n.content) + "]" + suffix(n.genoses, n.onym);
            if constexpr (std::is_same_v<T, endo::Monosim>) return "mono " + n.sim + "<" + n.parameter + ">" + suffix(n.genoses, n.onym);
            if constexpr (std::is_same_v<T, endo::Anchor>) return "anchor " + n.onym;
            if constexpr (std::is_same_v<T, endo::Milestone>) return "milestone " + n.scheme + ":" + n.value + suffix(n.genoses, n.onym);
            if constexpr (std::is_same_v<T, endo::Deixis>) return "deixis " + n.sim + "<" + n.target + ">" + suffix(n.genoses, n.onym);
            if constexpr (std::is_same_v<T, endo::Axioma>) return "axioma " + n.onym + "[" + show(n.content) + "]";
            if constexpr (std::is_same_v<T, endo::AxiomaRef>) return "axioma-ref " + n.onym + (n.enlexis ? "+" : "");
        });
}

std::string show(const std::vector<EndoNode>& nodes) {
    std::string out;
    for (const EndoNode& n : nodes) out += (out.empty() ? "" : " ") + show(n);
    return out;
}

std::string taxis(const TaxisSlot& t) {
    if (t.state == TaxisSlot::State::Empty) return "()";
    if (t.state == TaxisSlot::State::Written) return "(" + std::to_string(t.number) + ")";
    return "";
}

std::string show(const ParaNode& node) {
    return node.node.visit(
        [](const auto& n) -> std::string {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, para::Paragraph>) return "P{" + show(n.content) + "}";
            if constexpr (std::is_same_v<T, para::PlainCell>) return "C{" + show(n.content) + "}";
            if constexpr (std::is_same_v<T, para::PlainRow>) return "R{" + show(n.cells) + "}";
            if constexpr (std::is_same_v<T, para::PlainHeaderRow>) return "H{" + show(n.cells) + "}";
            if constexpr (std::is_same_v<T, para::SimBlock>) {
                return "B " + n.sim + taxis(n.taxis()) + "{" + show(n.lemma()) + "|" + show(n.grammata) + "|" +
                       show(n.hypograph()) + "}" + suffix(n.genoses(), n.onym());
            }
            if constexpr (std::is_same_v<T, para::StichoiBlock>) {
                std::string out = "S " + n.sim.value_or("-") + taxis(n.taxis) + "{" + show(n.lemma) + "|";
                for (const Strophe& s : n.strophes) {
                    out += "[";
                    for (const Stichos& line : s) out += "<" + show(line) + ">";
                    out += "]";
                }
                return out + "|" + show(n.hypograph) + "}" + suffix(n.genoses, n.onym);
            }
            if constexpr (std::is_same_v<T, para::Diaphane>) return "D{" + show(n.blocks) + "}" + suffix(n.genoses, n.onym);
            if constexpr (std::is_same_v<T, para::Verbatim>) return "V'" + n.text + "'" + suffix(n.genoses, n.onym);
            if constexpr (std::is_same_v<T, para::Englossis>) return "E " + n.dialektos + "{" + show(n.blocks) + "}" + suffix(n.genoses, n.onym);
            if constexpr (std::is_same_v<T, para::Enmedia>) return "M " + n.source;
            if constexpr (std::is_same_v<T, para::EnmediaValue>) return "MV " + n.value;
            if constexpr (std::is_same_v<T, para::Anaphor>) return "A " + n.source;
            if constexpr (std::is_same_v<T, para::AnaphorEnlexis>) return "A+ " + n.source;
            if constexpr (std::is_same_v<T, para::Axioma>) return "X " + n.onym + "{" + show(n.blocks) + "}";
            if constexpr (std::is_same_v<T, para::AxiomaRef>) return "XR " + n.onym + (n.enlexis ? "+" : "");
        });
}

std::string show(const std::vector<ParaNode>& blocks) {
    std::string out;
    for (const ParaNode& b : blocks) out += (out.empty() ? "" : " ") + show(b);
    return out;
}

// The document under koine (no local files beside it), shown or its error.
std::string outcome(const std::string& body, const std::string& declaration = "@@@!koine\n") {
    auto parsed = parse_vemra_document(declaration + body, "/nonexistent-c/t.vmd");
    return parsed ? show(parsed->blocks) : vemra_error_display(parsed.error());
}

struct Case {
    std::string body;
    std::string expected;
};

class Documents : public ::testing::TestWithParam<Case> {};
TEST_P(Documents, ParseOrFail) { EXPECT_EQ(outcome(GetParam().body), GetParam().expected); }

const std::string F = "/nonexistent-c/t.vmd:";

INSTANTIATE_TEST_SUITE_P(
    Inline, Documents,
    ::testing::Values(
        Case{"", ""},
        Case{"\n\nplain  text\nsecond line\n\n", "P{'plain  text\nsecond line'}"},
        Case{"user@example\n", F + "2:5: undefined sim `@`"},
        Case{"user\\@example \\x\\\n", "P{'user@example \\x\\'}"},
        Case{"a|@/b/@ a|b\n", "P{'a' span /['b'] ' a|b'}"},
        Case{"@*/x/*@ @*x*@\n", "P{span */['x'] ' ' span *['x']}"},
        Case{"@*)x)*@\n", "P{span *[')x)']}"},
        Case{"x @" + std::string(100000, '~') + "\n", F + "2:3: undefined sim `@" + std::string(100000, '~') + "`"},
        Case{"@/abc\n", F + "2:6: unmatched sim `@/` (episim not found)"},
        Case{"@/a/\\@b/@ @/a\\/@\n", "P{span /['a/@b'] ' ' span /['a\\']}"},
        Case{"@{emphasis}a{emphasis}@\n", "P{span /['a']}"},
        Case{"x @{emphasis}a\n", F + "2:15: unmatched sim `@/` (episim not found)"},
        Case{"x @{nothing}a\n", F + "2:3: undefined sim `{nothing}`"},
        Case{"x @{emphasis\n", F + "2:3: unterminated plerographic name reference"},
        Case{"@/a/@(note1).red-ink|.b\n", "P{span /['a'](note1).red-ink '.b'}"},
        Case{"@/a/@.Red\n", F + "2:10: invalid genos identifier `Red`"},
        Case{"@/a/@.1\n", "P{span /['a'] '.1'}"},
        Case{"@(\"page:12\").x\n", "P{milestone page:12.x}"},
        Case{"@(\"Page:12\")\n", F + "2:13: invalid milestone scheme `Page`"},
        Case{"@(\"page:\")\n", F + "2:11: invalid milestone value ``"},
        Case{"@(\"page\")\n", F + "2:10: milestone `page` has no scheme separator `:`"},
        Case{"@(\"page:1\")(x)\n", F + "2:15: a milestone cannot carry an onym suffix"},
        Case{"@(\"page:1\n", F + "2:10: unterminated milestone"},
        Case{"@(note1) @()\n", F + "2:13: invalid onym identifier ``"},
        Case{"@(note1)\n", "P{anchor note1}"},
        Case{"@@(:ax1:)@@+(:ax1:)@@(::)\n", "P{axioma-ref ax1 axioma-ref ax1+ axioma-ref }"},
        Case{"@@(ax1)\n", F + "2:8: expected `(:ref:)` axioma reference, found `(ax1)`"},
        Case{"@@+ax\n", F + "2:4: malformed axioma-enlexis reference"},
        Case{"@>(a b)\n", F + "2:8: monosim parameter contains whitespace: `a b`"},
        Case{"@>(a\\ b)@>(f(x))(n).g\n", "P{mono ><a b> mono ><f(x)>(n).g}"},
        Case{"@> x\n", F + "2:3: monosim `@>` requires `(param)`"},
        Case{"@>(a\n", F + "2:5: unterminated monosim parameter"},
        Case{"see @^(note1).g\n", "P{'see ' deixis ^<note1>.g}"},
        Case{"see @^ text\n", F + "2:7: endo-simmere formatted to mimic a para-simmere"},
        Case{"text @@/ note\n   next\n", "P{'text next'}"},
        Case{"x @@@@x\n", F + "2:3: enmedia is only valid in para-context"},
        Case{"x @@@@@\n", F + "2:3: sigil run of 5 characters (maximum is four)"},
        Case{"x @@@(a)\n", F + "2:3: anaphor (file transclusion) form in endo-context"},
        Case{"x @@@x\n", F + "2:3: trigraph block form in endo-context"},
        Case{"a @@@/ gone\nstill /@@@b\n", "P{'a b'}"},
        Case{"@@\"raw @/ text\"@@(v).x @@.in @/e/@.@@ @@:ax:@@(a1)\n",
             "P{verbatim 'raw @/ text'(v).x ' ' diaphane['in ' span /['e']] ' ' axioma a1['ax']}"},
        Case{"@@:ax:@@ x\n", F + "2:9: endo-axioma requires `(onym)` after its episim"},
        Case{"@@\"open\n", F + "2:8: unmatched sim `@@\"` (episim not found)"},
        Case{"x @@q\n", F + "2:3: undefined sim `@@q`"},
        Case{"  @/a\n  b\n", F + "3:4: unmatched sim `@/` (episim not found)"}));

INSTANTIATE_TEST_SUITE_P(
    Blocks, Documents,
    ::testing::Values(
        Case{"@#(3) Title\none\n\ntwo\n#@(s1).x\n", "B #(3){'Title'|P{'one'} P{'two'}|}(s1).x"},
        Case{"@# Title\n#@\n", "B #{'Title'||}"},
        Case{"@#() Title\n#@\n", "B #(){'Title'||}"},
        Case{"@#(x) Title\n", "P{deixis #<x> ' Title'}"},
        Case{"@#(9223372036854775807) T\n#@\n", "B #(9223372036854775807){'T'||}"},
        Case{"@#(9223372036854775808) T\n#@\n", F + "2:1: invalid taxis `9223372036854775808`"},
        Case{"@#(18446744073709551616) T\n#@\n", F + "2:1: invalid taxis `18446744073709551616`"},
        Case{"@.- item\n-.@\n", F + "2:1: sim `ordered-item` requires a taxis"},
        Case{"@# T\nbody\n", F + "2:1: unmatched sim `@#` (episim not found)"},
        Case{"@\"\nquoted\n\"@ Someone\n", "B \"{|P{'quoted'}|'Someone'}"},
        Case{"@^\nnote\n^@ x\n", F + "4:1: sim `footnote` does not support a hypograph"},
        Case{"@^ lemma\n^@\n", F + "2:1: sim `footnote` does not support a lemma"},
        Case{"text\n@^\nnote\n^@\n", "P{'text'} B ^{|P{'note'}|}"},
        Case{"text\n@>(zz)\n", "P{'text\n' mono ><zz>}"}, Case{"text\n@zz\n", F + "3:1: undefined sim `@`"},
        Case{"@@@! koine\n", F + "2:1: dialektos declaration is only valid on the first content line"},
        Case{"@@@!(koine)\ninside\n!@@@(e1).g\n", "E koine{P{'inside'}}(e1).g"},
        Case{"@@@!(koine)\ninside\n!@@@ junk\n", F + "4:1: unexpected content after `!@@@`: `junk`"},
        Case{"@@@!(../../etc/x)\ninside\n!@@@\n", "cannot resolve dialektos `../../etc/x`: no local .lektos/.dia file"},
        Case{"@@@!(a b)\n!@@@\n", F + "2:1: monosim parameter contains whitespace: `a b`"},
        Case{"@@@\"\n  raw @/\n\n\"@@@.code\n", "V'  raw @/\n'.code"},
        Case{"@@@\" x\n", F + "2:1: content after monad-enlexis opener"},
        Case{"@@@\"\nraw\n", F + "2:1: unmatched sim `@@@\"` (episim not found)"},
        Case{"@@@(file.vmd)\n@@@(:ax:)\n@@@+(:ax:)\n@@@+(other)\n@@@()\n", "A file.vmd XR ax XR ax+ A+ other A "},
        Case{"@@@(a b)\n", F + "2:1: monosim parameter contains whitespace: `a b`"},
        Case{"@@@(a(b)\n", F + "2:1: unbalanced parentheses in monosim parameter"},
        Case{"@@@(a) x\n", F + "2:1: malformed trigraph monosim"},
        Case{"@@@+a\n", F + "2:1: malformed anaphor-enlexis monosim"},
        Case{"@@@.\ninner\n.@@@\n", "D{P{'inner'}}"},
        Case{"@@@.\ninner\n", F + "2:1: unmatched sim `block closed by `.@@@` (opened near here)` (episim not found)"},
        Case{"@@@/ gone /@@@\nkept\n", "P{'kept'}"},
        Case{"@@@/\ngone\n/@@@\nkept\n", "P{'kept'}"},
        Case{"@@@/\nnever closed\n", F + "2:1: unmatched sim `@@@/` (episim not found)"},
        Case{"@@@:\nbody\n:@@@(ax1)\n", "X ax1{P{'body'}}"},
        Case{"@@@:\nbody\n:@@@\n", F + "4:1: para-axioma requires `(onym)` on its episim"},
        Case{"@@@= Lemma\n  one  \ntwo\n\n\nthree\n=@@@ Hyp\n", "S -{'Lemma'|[<'  one'><'two'>][<'three'>]|'Hyp'}"},
        Case{"@@@@(pic.png)\n", "M pic.png"},
        Case{"@@@@pic\n", F + "2:1: malformed enmedia monosim"},
        Case{"@@@@@x\n", F + "2:1: sigil run of 5 characters (maximum is four)"},
        Case{"@@@x\n", F + "2:1: undefined sim `@@@x`"}));

class Declarations : public ::testing::TestWithParam<Case> {};
TEST_P(Declarations, ReadOrRefuse) {
    auto parsed = parse_vemra_document(GetParam().body, "/nonexistent-c/t.vmd");
    std::string got = parsed ? parsed->dialektos + "@" + parsed->version.value_or("-") + " " + show(parsed->blocks)
                             : vemra_error_display(parsed.error());
    EXPECT_EQ(got, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Declarations,
    ::testing::Values(
        Case{"", "missing dialektos declaration on the first content line"},
        Case{"\n@@@!koine\n", F + "1:1: missing dialektos declaration on the first content line"},
        Case{"#!/usr/bin/x\n@@@!koine\ntext\n", "koine@- P{'text'}"},
        Case{"\xEF\xBB\xBF@@@!koine@1.2  \n", "koine@1.2 "},
        Case{"@@@!solmira@1.2.3\n", F + "1:1: invalid dialektos declaration: solmira@1.2.3"},
        Case{"@@@!solmira@\n", F + "1:1: invalid dialektos declaration: solmira@"},
        Case{"@@@!-solmira\n", F + "1:1: invalid dialektos declaration: -solmira"},
        Case{"@@@!vemra\n", F + "1:1: invalid dialektos declaration: `vemra` declares a dialektos definition "
                                "file, not a document; process it as a definition"},
        Case{"@@@!nowhere\n", "cannot resolve dialektos `nowhere`: no local .lektos/.dia file"},
        Case{"#!x\n@@@!koine\n\n@/a\n", F + "4:4: unmatched sim `@/` (episim not found)"},
        Case{"\\\\\\!koine\n\\/a/\\ @x @\\\n", "koine@- P{span /['a'] ' @x \\'}"}));

// Deep nesting is refused at the bound, never recursed into.
TEST(Nesting, DeepInlineAndBlocksFailCleanly) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "@/";
    EXPECT_EQ(outcome(deep + "\n"), F + "2:127: nesting deeper than 64 levels");
    std::string blocks;
    for (int i = 0; i < 100000; ++i) blocks += "@@@.\n";
    EXPECT_EQ(outcome(blocks), F + "65:1: nesting deeper than 64 levels");
    std::string inside;
    for (int i = 0; i < 62; ++i) inside += "@/";
    inside += "x";
    for (int i = 0; i < 62; ++i) inside += "/@";
    EXPECT_TRUE(parse_vemra_document("@@@!koine\n" + inside + "\n", "t.vmd").has_value());
}

TEST(ParsedTexts, TellDocumentsFromDefinitions) {
    ParsedText doc = parse_vemra_text("\xEF\xBB\xBF@@@!koine\nx\n", "t.vmd");
    ASSERT_TRUE(std::holds_alternative<VemraDocument>(doc));
    ParsedText def = parse_vemra_text("#!x\n@@@!vemra\n", "/nonexistent-c/mine.dia");
    ASSERT_TRUE(std::holds_alternative<Dialektos>(def));
    EXPECT_EQ(std::get<Dialektos>(def).name, "mine");
    ParsedText missing = load_vemra_file("/nonexistent-c/none.vmd");
    ASSERT_TRUE(std::holds_alternative<VemraError>(missing));
    EXPECT_TRUE(vemra_error_display(std::get<VemraError>(missing))
                    .starts_with("missing or unreadable resource: /nonexistent-c/none.vmd: "));
}

}  // namespace
}  // namespace tolvo::vemra
