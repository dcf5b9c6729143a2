// The inline walk: the running text a paragraph gets, and the records left
// after it, with their byte positions.
#include <gtest/gtest.h>

#include "text/readers/koine/nodes.h"

namespace tolvo::test {
namespace {

ConvertCase one(std::string name, std::string dialektos, bool literary, std::vector<EndoNode> content,
                std::vector<std::string> expected) {
    return {std::move(name), std::move(dialektos), literary, {paragraph(std::move(content))}, std::move(expected)};
}

EndoNode word(std::string shown, std::vector<EndoNode> sigils, std::optional<std::string> onym = {}) {
    sigils.push_back(text(std::move(shown)));
    return group(std::move(sigils), {}, std::move(onym));
}

std::vector<ConvertCase> inline_cases() {
    const std::vector<EndoNode> emphasised{text("a"), span("/", {text(" b ")}), text(" c")};
    return {
        one("white space collapses and spans drop outside literary reading", "koine", false, emphasised, {"p 'a b c'"}),
        one("a literary span skips blanks at both ends", "koine", true, emphasised,
            {"p 'a b c'", "span 2-3 emphasis [] {}"}),
        one("text and verbatim collapse runs and start without a blank", "koine", false,
            {text("  x\t\n y  "), inline_verbatim(" z  ")}, {"p 'x y z'"}),
        one("inline notes are numbered across the document", "koine", false,
            {text("a"), span("note", {text("one")}), text(" b"), span("note", {text("two")}, {"fe"}), text(" c"),
             span("note", {text("three")})},
            {"p 'a b c'", "noteref 0 note-1 1", "noteref 1 note-2 3", "noteref 0 note-3 5", "open note note-1 0 -",
             "p 'one'", "close -", "open note note-2 1 -", "p 'two'", "close -", "open note note-3 0 -", "p 'three'",
             "close -"}),
        one("a link's plain text is its trimmed target", "koine", false,
            {span("link", {text("  #intro ")}), text("and"), span("><", {text("")}), span("link", {text("x.org")})},
            {"p '#intro andx.org'", "ref 1 #intro -", "ref 0 x.org -"}),
        one("an index mark shows its last level", "koine", false,
            {span("index", {text("flora > trees >  oak ")}), text(" "), span("index-hidden", {text("hidden")})},
            {"p 'oak'", "index 'flora > trees >  oak '", "index 'hidden'"}),
        one("dictionary labels become typed spans", "dexmira", false,
            {span("usage-label", {text("obs.")}, {"reg", "obs"}), text(" "), span("equivalent", {text("Wort")}, {"de"}),
             text(" "), span("grammar", {text("n")}, {"m"})},
            {"p 'obs. Wort n'", "span 0-4 label [obs] {kind=register}", "span 5-9 equivalent [] {lang=de}",
             "span 10-11 grammar [m] {}"}),
        one("pronunciation and variant kinds", "dexmira", false,
            {span("pronunciation", {text("x")}, {"ipa", "loud"}), span("variant", {text("y")}, {"inflection"})},
            {"p 'xy'", "span 0-1 pronunciation [loud] {kind=ipa}", "span 1-2 variant [] {kind=inflected}"}),
        one("languages leave nothing in a dictionary", "dexmira", false,
            {text("a "), span("languages", {text("la, grc")}), text("b")}, {"p 'a b'"}),
        one("languages are plain text elsewhere", "koine", false, {span("languages", {text("la")})}, {"p 'la'"}),
        one("an inflection is a hidden span", "dexmira", false,
            {text("go"), span("inflection", {text("went")}, {"sort", "x"})},
            {"p 'go'", "hidden inflection 'went' [] {kind=sort}"}),
        one("an annotation attaches to the innermost span", "koine", true,
            {span("/", {text("a"), span("strong", {mono("?:", "hamlet"), text("b")})}), mono("?:", "ophelia")},
            {"p 'ab'", "attrs {speaker-note=ophelia}", "span 0-2 emphasis [] {}",
             "span 1-2 strong [] {speaker-note=hamlet}"}),
        one("annotations drop outside literary reading", "koine", false, {mono("?:", "hamlet"), text("x")}, {"p 'x'"}),
        one("a sentence of parsed words", "koine", false,
            {group({mono("!.", "s1"), word("Arma", {mono("!=", "arma"), mono("!/", "NOUN")}, "w1"), text(" "),
                    word("cano", {mono("!=", "cano"), mono("!%", "1sg"), mono("!=", "canus")})})},
            {"p 'Arma cano'", "word 0-4 'w1' (arma|NOUN||||)", "word 5-9 - (cano||1sg|||) (canus|||||)",
             "sentence 0-9 s1"}),
        one("a word whose first sigil is no lexeme opens one analysis", "koine", false,
            {word("x", {mono("!/", "X"), mono("!-", "root"), mono("!>", "0")})}, {"p 'x'", "word 0-1 - (|X|||0|root)"}),
        one("a cited group prints its locator", "koine", false,
            {text("see "), group({mono("cite", "k"), text(" p. 5 ")}), text("; "), mono("cite", "j")},
            {"p 'see p. 5 ; j'", "cit k 'p. 5'", "cit j -"}),
        one("a group of several cites cites each in order", "koine", false,
            {group({mono("cite", "a"), mono("cite", "b"), text("(A; B)")}), text(" x")},
            {"p '(A; B) x'", "cit a -", "cit b -"}),
        one("an editorial choice in literary reading", "koine", true,
            {group({mono("?sic", "teh"), text("the")}, {"corr"})}, {"p 'the'", "span 0-3 choice [corr] {?sic=teh}"}),
        one("a secondary group in a dictionary", "dexmira", false, {group({text("alt")}, {"secondary"})},
            {"p 'alt'", "span 0-3 span [] {kind=secondary}"}),
        one("reference monosims show their target", "koine", false,
            {mono("ref", "ch2"), text(" "), mono("page-ref", "p 3"), mono("unknown", "gone")},
            {"p 'ch2 p 3'", "ref 1 ch2 -", "ref 1 p 3 -"}),
        one("anchors, call-outs and axiomata", "koine", false,
            {anchor("a1"), text("x"), deixis("footnote", "n1"), deixis("endnote", "e1"), deixis("aside", "s1"),
             deixis("section", "c1"), EndoNode{endo::Axioma{"ax", {text("hidden")}}}},
            {"p 'x'", "anchor a1", "noteref 0 n1 -", "noteref 1 e1 -", "noteref 2 s1 -"}),
        one("milestones only in literary reading", "koine", false, {text("a"), milestone("page", "2")}, {"p 'a'"}),
        one("a milestone keeps its position", "koine", true, {text("ab"), milestone("page", "2"), text("c")},
            {"p 'abc'", "milestone 2 page 2"}),
        one("span monosims are dropped in running text", "koine", false, {text("a"), mono("vspan", "2")}, {"p 'a'"}),
    };
}

class InlineConversion : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(InlineConversion, GivesTextAndRecords) { EXPECT_EQ(converted(GetParam()), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Koine, InlineConversion, ::testing::ValuesIn(inline_cases()),
                         [](const auto& info) { return case_name(info.param.name); });

}  // namespace
}  // namespace tolvo::test
