// The error display, the document model and the text helpers of the markup
// library, as case tables.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/encoding/encoding.h"
#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"
#include "libs/vemra/text/helpers.h"
#include "libs/vemra/text/lines.h"
#include "libs/vemra/text/names.h"

namespace tolvo::vemra {
namespace {

using K = VemraErrorKind;
using C = VemraErrorCode;

struct DisplayCase {
    VemraError error;
    std::string display;
};

VemraError bare(K kind) { return vemra_error(std::move(kind)); }

class ErrorDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(ErrorDisplay, ShowsTheKindsForm) { EXPECT_EQ(vemra_error_display(GetParam().error), GetParam().display); }

INSTANTIATE_TEST_SUITE_P(
    Variants, ErrorDisplay,
    ::testing::Values(
        DisplayCase{bare(K::bare(C::InvalidUtf8)), "input is not valid UTF-8"},
        DisplayCase{bare(K::bare(C::MissingDeclaration)), "missing dialektos declaration on the first content line"},
        DisplayCase{bare(K::text(C::UnresolvableDialektos, "x")), "cannot resolve dialektos `x`: no local .lektos/.dia file"},
        DisplayCase{bare(K::text(C::InvalidDeclaration, "t")), "invalid dialektos declaration: t"},
        DisplayCase{bare(K::bare(C::MixedSigils)), "mixed sigils in one document"},
        DisplayCase{vemra_error_at(K::sigil_run_too_long(7), "a.vmd", 3),
                    "a.vmd:3:1: sigil run of 7 characters (maximum is four)"},
        DisplayCase{bare(K::text(C::UndefinedSim, "@*")), "undefined sim `@*`"},
        DisplayCase{bare(K::text(C::UnmatchedSim, "*")), "unmatched sim `*` (episim not found)"},
        DisplayCase{bare(K::text(C::UnmatchedEpisim, "*")), "unmatched episim `*`"},
        DisplayCase{bare(K::bare(C::EndoMimicsPara)), "endo-simmere formatted to mimic a para-simmere"},
        DisplayCase{bare(K::text(C::MonosimWhitespace, "a b")), "monosim parameter contains whitespace: `a b`"},
        DisplayCase{bare(K::text(C::InvalidOnym, "-x")), "invalid onym identifier `-x`"},
        DisplayCase{bare(K::text(C::InvalidGenos, "X")), "invalid genos identifier `X`"},
        DisplayCase{bare(K::text(C::AxiomaBeforeDefinition, "n")),
                    "axioma reference `n` precedes its definition (or is never defined)"},
        DisplayCase{bare(K::text(C::DeixisUndefinedOnym, "n")), "deixis reference `n` is not a declared onym"},
        DisplayCase{bare(K::deixis_target_mismatch("^", "note")),
                    "deixis `@^(note)` does not point at a `@^` simmere"},
        DisplayCase{bare(K::text(C::EnlexisStandaloneOnym, "n")),
                    "axioma-enlexis reference `n` targets a standalone onym anchor"},
        DisplayCase{bare(K::text(C::EnlexisParaInEndoContext, "n")),
                    "axioma-enlexis reference `n` would include a para-simmere in endo-context"},
        DisplayCase{bare(K::bare(C::AnaphorInEndoContext)), "anaphor (file transclusion) form in endo-context"},
        DisplayCase{bare(K::text(C::MissingResource, "r")), "missing or unreadable resource: r"},
        DisplayCase{bare(K::text(C::TransclusionCycle, "a")), "transclusion cycle through a"},
        DisplayCase{bare(K::text(C::ComponentViolation, "as built")), "as built"},
        DisplayCase{bare(K::taxis_inconsistent(3, 5)), "inconsistent taxis: expected 3, found 5"},
        DisplayCase{bare(K::text(C::SimConflict, "#")), "conflicting definitions for sim symbol `#`"},
        DisplayCase{bare(K::text(C::InvalidLektos, "m")), "invalid dialektos definition: m"},
        DisplayCase{bare(K::text(C::InvalidExo, "m")), "invalid exomorphosis definition: m"},
        DisplayCase{bare(K::text(C::InvalidMorph, "m")), "invalid morphism definition: m"},
        DisplayCase{bare(K::text(C::UnresolvableMorph, "m")),
                    "cannot resolve morphism `m`: no .hom/.iso file and no derivable embedding"},
        DisplayCase{bare(K::text(C::MorphUnmapped, "a, b")), "sims with no mapping under the morphism: a, b"},
        DisplayCase{bare(K::text(C::MorphIncomplete, "a")),
                    "morphism is not total over its source dialektos; unaccounted sims (map, group, or drop "
                    "explicitly with @--): a"},
        DisplayCase{bare(K::text(C::AmbiguousMorphRoute, "a")),
                    "ambiguous morphism route; add a direct morphism or morph explicitly through an "
                    "intermediate: a"},
        DisplayCase{bare(K::text(C::UnresolvableExo, "e")), "cannot resolve exomorphosis `e`: no local or standard .exo file"},
        DisplayCase{bare(K::text(C::ExoUnhandled, "e")), "no exomorphosis rule matches `e` (and no default)"},
        DisplayCase{bare(K::text(C::ExoAmbiguous, "e")), "ambiguous exomorphosis rules of equal specificity for `e`"},
        DisplayCase{bare(K::text(C::Syntax, "as built")), "as built"},
        DisplayCase{bare(K::text(C::Io, "No such file or directory")), "I/O error: No such file or directory"},
        DisplayCase{VemraError{K::bare(C::MixedSigils), Location{"c.vmd", 2, 9}, {"a.vmd", "b.vmd"}},
                    "c.vmd:2:9: mixed sigils in one document (included via a.vmd -> b.vmd)"}));

TEST(ErrorDebug, NamesFieldsAndPayloads) {
    EXPECT_EQ(vemra_error_debug(vemra_error_at(K::sigil_run_too_long(7), "a.vmd", 3)),
              "Error { kind: SigilRunTooLong(7), location: Some(Location { file: \"a.vmd\", line: 3, col: 1 }), "
              "inclusion_chain: [] }");
    EXPECT_EQ(vemra_error_debug(VemraError{K::deixis_target_mismatch("^", "n"), std::nullopt, {"a"}}),
              "Error { kind: DeixisTargetMismatch { symbol: \"^\", onym: \"n\" }, location: None, "
              "inclusion_chain: [\"a\"] }");
    EXPECT_EQ(vemra_error_debug(bare(K::taxis_inconsistent(1, 2))),
              "Error { kind: TaxisInconsistent { expected: 1, found: 2 }, location: None, inclusion_chain: [] }");
    EXPECT_EQ(vemra_error_debug(bare(K::text(C::Syntax, "a\"b"))),
              "Error { kind: Syntax(\"a\\\"b\"), location: None, inclusion_chain: [] }");
}

TEST(ErrorEquality, ComparesEveryPayload) {
    EXPECT_EQ(bare(K::deixis_target_mismatch("^", "n")), bare(K::deixis_target_mismatch("^", "n")));
    EXPECT_NE(bare(K::deixis_target_mismatch("^", "n")), bare(K::deixis_target_mismatch("^", "m")));
    EXPECT_EQ(bare(K::taxis_inconsistent(1, 2)), bare(K::taxis_inconsistent(1, 2)));
    EXPECT_NE(bare(K::taxis_inconsistent(1, 2)), bare(K::taxis_inconsistent(1, 3)));
    EXPECT_NE(bare(K::taxis_inconsistent(1, 2)), bare(K::sigil_run_too_long(1)));
}

TEST(Model, TreesCompareAndCopyWhole) {
    para::SimBlock block;
    block.sim = "#";
    block.set_taxis(TaxisSlot::written(18446744073709551615ULL));
    block.grammata.push_back(ParaNode{para::Paragraph{{EndoNode{endo::Text{"a"}}}}});
    VemraDocument doc{"koine", {ParaNode{block}}, std::string("1.2")};
    VemraDocument copy = doc;
    EXPECT_EQ(copy, doc);
    copy.blocks[0].node.get<para::SimBlock>().grammata[0].node.get<para::Paragraph>().content.clear();
    EXPECT_NE(copy, doc);
    EXPECT_EQ(doc.blocks[0].node.index(), 1u);
    EXPECT_EQ(doc.blocks[0].node.get<para::SimBlock>().taxis().number, 18446744073709551615ULL);
    // The bare stichoi block: no sim, bracket matching 1, no taxis.
    para::StichoiBlock bare_block;
    EXPECT_FALSE(bare_block.sim);
    EXPECT_EQ(bare_block.bracket_matching, 1);
    EXPECT_EQ(bare_block.taxis, TaxisSlot::absent());
    EXPECT_EQ(ParaNode{para::AxiomaRef{}}.node.index(), 11u);
    EXPECT_EQ(EndoNode{endo::AxiomaRef{}}.node.index(), 9u);
}

// The rarer kinds live in boxes, so that a node costs what a paragraph or a
// text costs; a box is copied whole, moves with its node and is reached by
// the kind it holds.
TEST(Model, NodesAreTheSizeOfTheirCommonKindAndBoxTheRest) {
    EXPECT_LE(sizeof(ParaNode), sizeof(para::Paragraph) + sizeof(void*));
    EXPECT_LE(sizeof(EndoNode), sizeof(endo::Text) + sizeof(void*));
    ParaNode verbatim{para::Verbatim{"x", {"zig"}, std::nullopt}};
    ParaNode moved = std::move(verbatim);
    EXPECT_EQ(moved.node.get<para::Verbatim>().text, "x");
    EXPECT_TRUE(moved.node.holds_alternative<para::Verbatim>());
    EXPECT_EQ(moved.node.get_if<para::SimBlock>(), nullptr);
    EXPECT_THROW(moved.node.get<para::SimBlock>(), std::bad_variant_access);
    ParaNode copy{para::Paragraph{}};
    copy = moved;
    copy.node.get<para::Verbatim>().text = "y";
    EXPECT_EQ(moved.node.get<para::Verbatim>().text, "x");
    EXPECT_NE(copy, moved);
    auto seen = [](const auto& kind) -> std::string {
        if constexpr (std::is_same_v<std::decay_t<decltype(kind)>, para::Verbatim>) return kind.text;
        return "other";
    };
    EXPECT_EQ(copy.node.visit(seen), "y");
    EXPECT_EQ(ParaNode{para::Paragraph{}}.node.visit(seen), "other");
    EndoNode span{endo::SimSpan{"*", {EndoNode{endo::Text{"a"}}}, {}, std::string("n"), 1}};
    EXPECT_EQ(span.node.get<endo::SimSpan>().grammata[0].node.get<endo::Text>().text, "a");
    EXPECT_EQ(span.node.index(), 1u);
}

// A table's cells are sim blocks, so a sim block keeps its rare fields out of
// line and makes them only when one is set to something; one whose rare
// fields were made and left empty equals one that has none.
TEST(Model, SimBlockMakesItsRareFieldsOnlyWhenOneIsSet) {
    EXPECT_LE(sizeof(para::SimBlock), sizeof(std::string) + sizeof(std::vector<ParaNode>) + 2 * sizeof(void*));
    para::SimBlock plain;
    plain.sim = "|";
    plain.set_lemma({});
    plain.set_hypograph({});
    plain.set_genoses({});
    plain.set_onym(std::nullopt);
    plain.set_taxis(TaxisSlot::absent());
    plain.set_rare_fields({});
    EXPECT_EQ(plain.rare_fields(), nullptr);
    EXPECT_TRUE(plain.lemma().empty());
    EXPECT_EQ(plain.taxis(), TaxisSlot::absent());

    para::SimBlock emptied = plain;
    emptied.edit_genoses();
    ASSERT_NE(emptied.rare_fields(), nullptr);
    EXPECT_EQ(emptied, plain);
    EXPECT_EQ(plain, emptied);

    para::SimBlock named = plain;
    named.set_onym("n");
    named.set_taxis(TaxisSlot::written(3));
    EXPECT_NE(named, plain);
    para::SimBlock copy = named;
    copy.edit_onym() = "m";
    EXPECT_EQ(named.onym(), std::optional<std::string>("n"));
    EXPECT_EQ(copy.taxis(), TaxisSlot::written(3));
    EXPECT_NE(copy, named);
    // Once made, setting a field back to empty keeps it empty rather than old.
    named.set_onym(std::nullopt);
    EXPECT_FALSE(named.onym());
}

struct TextCase {
    std::string got;
    std::string want;
};

class TextHelpers : public ::testing::TestWithParam<TextCase> {};
TEST_P(TextHelpers, Give) { EXPECT_EQ(GetParam().got, GetParam().want); }

std::string opt(const std::optional<std::string>& v) { return v ? "=" + *v : "absent"; }
std::string flag(bool b) { return b ? "true" : "false"; }
std::string joined(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += "[" + s + "]";
    return out;
}
template <class V>
std::string joined_views(const V& v) {
    std::string out;
    for (const auto& s : v) out += "[" + std::string(s) + "]";
    return out;
}
EndoNode text(std::string t) { return EndoNode{endo::Text{std::move(t)}}; }
std::string appended_plain_text(const std::vector<EndoNode>& nodes) {
    std::string out = "<";
    endo_plain_text(nodes, out);
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextHelpers,
    ::testing::Values(
        TextCase{char_repeat('@', 3), "@@@"}, TextCase{char_repeat(U'é', 0), ""},
        TextCase{char_repeat(U'é', 2), "éé"},
        TextCase{take_symbol_run("*/x"), "*/"}, TextCase{take_symbol_run("*@x"), "*"},
        TextCase{take_symbol_run("*\\x"), "*"}, TextCase{take_symbol_run("abc"), ""},
        TextCase{take_symbol_run("(:x"), "(:"}, TextCase{take_symbol_run("-\u00a0-"), "-"},
        TextCase{symbol_run_from_chars(U"a*/b", 1), "*/"}, TextCase{symbol_run_from_chars(U"a", 5), ""},
        TextCase{string_from_chars(U"aé😀"), "aé😀"},
        TextCase{skip_chars("ábc", 1), "bc"}, TextCase{skip_chars("ab", 5), ""},
        TextCase{opt(colon_delimited(":ax:")), "=ax"}, TextCase{opt(colon_delimited("::")), "="},
        TextCase{opt(colon_delimited(":")), "absent"}, TextCase{opt(colon_delimited(":ax")), "absent"},
        TextCase{opt(unescape_monosim_param("a\\ b", '\\')), "=a b"},
        TextCase{opt(unescape_monosim_param("a b", '\\')), "absent"},
        TextCase{opt(unescape_monosim_param("a\tb", '\\')), "absent"},
        TextCase{opt(unescape_monosim_param("a\\\tb", '\\')), "absent"},
        TextCase{opt(unescape_monosim_param("a\\", '\\')), "=a\\"},
        TextCase{opt(unescape_monosim_param("a\\x", '\\')), "=a\\x"},
        TextCase{opt(unescape_monosim_param("", '@')), "="},
        TextCase{opt(unescape_monosim_param("a@ b", '@')), "=a b"},
        TextCase{flag(paren_group_not_taxis(SlotRule::Required, "(3) text")), "false"},
        TextCase{flag(paren_group_not_taxis(SlotRule::Optional, "(x3)")), "true"},
        TextCase{flag(paren_group_not_taxis(SlotRule::Optional, "()")), "false"},
        TextCase{flag(paren_group_not_taxis(SlotRule::Required, "(3")), "false"},
        TextCase{flag(paren_group_not_taxis(SlotRule::Omitted, "(3)")), "true"},
        TextCase{flag(paren_group_not_taxis(SlotRule::Omitted, "x(3)")), "false"},
        TextCase{endo_plain_text({text("  a \n b ")}), "a b"},
        TextCase{endo_plain_text({EndoNode{endo::Monosim{">", "x", {}, {}}}}), ""},
        TextCase{endo_plain_text({text("a"), EndoNode{endo::SimSpan{"*", {text(" b ")}, {}, {}, 1}}, text("c")}),
                 "abc"},
        TextCase{endo_plain_text({EndoNode{endo::Diaphane{{text("x  y")}, {}, {}}},
                                  EndoNode{endo::Verbatim{" v", {}, {}}}}),
                 "x y v"},
        TextCase{appended_plain_text({text("  a \n b ")}), "<  a \n b "},
        TextCase{appended_plain_text({text("a"), EndoNode{endo::SimSpan{"*", {text(" b ")}, {}, {}, 1}}, text("c")}),
                 "<a b c"},
        TextCase{appended_plain_text({EndoNode{endo::Diaphane{{text("x "), EndoNode{endo::Verbatim{"v", {}, {}}}}, {}, {}}},
                                      EndoNode{endo::Monosim{">", "m", {}, {}}}, EndoNode{endo::Anchor{"n"}},
                                      EndoNode{endo::SimSpan{"/", {EndoNode{endo::SimSpan{"*", {text("deep")}, {}, {}, 1}}}, {}, {}, 1}}}),
                 "<x deep"},
        TextCase{appended_plain_text({}), "<"},
        TextCase{take_ascii_alnum("p1 x"), "p1"}, TextCase{take_ascii_alnum("é"), ""},
        TextCase{take_ascii_digits("12a"), "12"}, TextCase{take_non_whitespace("ab\u00a0c"), "ab"},
        TextCase{decode_utf16_lossy(std::string("\x41\x00\x3D\xD8\x00\xDE", 6), true), "A😀"},
        TextCase{decode_utf16_lossy(std::string("\x00\xD8\x41\x00", 4), true), "\uFFFDA"},
        TextCase{decode_utf16_lossy(std::string("\x41\x00\x42", 3), true), "A"},
        TextCase{decode_utf16_lossy(std::string("\x00\x41\xDC\x00", 4), false), "A\uFFFD"},
        TextCase{decode_utf16_lossy(std::string("\xFE\xFF", 2), false), "\uFEFF"},
        TextCase{cp1251_to_string("\xC0"), "\u0410"}, TextCase{cp1251_to_string("\x98"), "\uFFFD"},
        TextCase{cp1251_to_string("a\xFF\x88\xB9"), "a\u044F\u20AC\u2116"},
        TextCase{latin1_to_string("\xE9" "a"), "\u00E9a"},
        TextCase{slashes_to_hyphens("a/b\\c"), "a-b-c"},
        TextCase{sanitise_name_chars(" a//b "), "-a--b-"}, TextCase{sanitise_name_chars("é.1:_x"), "é.1:_x"},
        TextCase{reversed_string_from_chars(U"aé😀"), "😀éa"},
        TextCase{concat_text_nodes({text("a"), EndoNode{endo::SimSpan{"*", {text("x")}, {}, {}, 1}}, text("b")}),
                 "ab"},
        TextCase{concat_text_nodes({EndoNode{endo::Anchor{"n"}}}), ""},
        TextCase{joined(pointer_words("#a  # #bc")), "[a][bc]"}, TextCase{joined(pointer_words("é1")), "[1]"},
        TextCase{text_slug("  ## Hello  big\tWorld "), "Hello-big-World"}, TextCase{text_slug(" # # "), "#"}, TextCase{text_slug("# # #"), "#-#"}, TextCase{text_slug("# #x"), "#x"},
        TextCase{text_slug("##x"), "x"}, TextCase{text_slug("#  "), ""},
        TextCase{text_slug("#"), ""}, TextCase{text_slug(""), ""}, TextCase{text_slug("   "), ""},
        TextCase{text_slug("#Title"), "Title"}, TextCase{text_slug("a  b\tc"), "a-b-c"},
        TextCase{text_slug("C# code"), "C#-code"},
        TextCase{text_slug("  ## \u00DCber\u3000 die Welt! "), "\u00DCber-die-Welt!"},
        TextCase{opt(kebab_slug("  \u00DCber den Flu\u00DF! ")), "=\u00FCber-den-flu\u00DF"},
        TextCase{opt(kebab_slug("2nd")), "absent"}, TextCase{opt(kebab_slug("--")), "absent"},
        TextCase{opt(kebab_slug("")), "absent"}, TextCase{opt(kebab_slug("Book Chapter 2")), "=book-chapter-2"},
        TextCase{opt(kebab_slug("-a__b--")), "=a-b"}, TextCase{opt(kebab_slug("\u2003x\u00B2y\u3000")), "=x\u00B2y"},
        TextCase{opt(kebab_slug("\u0391\u03A3")), "=\u03B1\u03C3"},
        TextCase{collapse_white_space("a \n\t b"), "a b"}, TextCase{collapse_white_space("  a  "), " a "},
        TextCase{collapse_white_space("abc"), "abc"}, TextCase{collapse_white_space(""), ""},
        TextCase{collapse_white_space("a\u00A0\u2028b\x01" "c "), "a b\x01" "c "},
        TextCase{episim_symbol("<[(", true), ")]>"}, TextCase{episim_symbol("<[(", false), "([<"},
        TextCase{episim_symbol("{x}", true), "{x}"}, TextCase{episim_symbol("{x", true), "x}"},
        TextCase{dialektos_base_dir(""), "."}, TextCase{dialektos_base_dir("a/b"), "a/b"}));

// The own table agrees with the web index everywhere but at 0x98, which the
// web maps to U+0098 and these files leave undefined.
TEST(TextHelpers, Cp1251AgreesWithTheWebIndexBut0x98) {
    for (int b = 0x80; b <= 0xFF; ++b) {
        std::string byte(1, static_cast<char>(b));
        std::optional<std::string> web = decode_with_label(byte, "windows-1251");
        ASSERT_TRUE(web);
        if (b == 0x98) {
            EXPECT_EQ(cp1251_to_string(byte), "\uFFFD");
        } else {
            EXPECT_EQ(cp1251_to_string(byte), *web) << b;
        }
    }
}

TEST(TextHelpers, ReferenceMonosim) {
    std::set<std::string> ids{"x"};
    EXPECT_EQ(reference_monosim(false, {}, "x").node.get<endo::Monosim>().sim, ">");
    EXPECT_EQ(reference_monosim(false, ids, "x"), (EndoNode{endo::Monosim{">[", "x", {}, std::nullopt}}));
    EXPECT_EQ(reference_monosim(true, {}, "y").node.get<endo::Monosim>().sim, ">[");
}

struct NameCase {
    std::string text;
    bool dialektos, kebab, token, list;
};

class NameTests : public ::testing::TestWithParam<NameCase> {};
TEST_P(NameTests, Classify) {
    const NameCase& c = GetParam();
    EXPECT_EQ(is_dialektos_name(c.text), c.dialektos) << c.text;
    EXPECT_EQ(is_kebab_name(c.text), c.kebab) << c.text;
    EXPECT_EQ(is_name_token(c.text), c.token) << c.text;
    EXPECT_EQ(is_name_list(c.text), c.list) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameTests,
    ::testing::Values(NameCase{"", false, false, false, false}, NameCase{"koine", true, true, true, true},
                      NameCase{"ve--html", true, false, false, false}, NameCase{"Ve-HTML", true, false, true, true},
                      NameCase{"a-", false, false, false, false}, NameCase{"-a", false, false, false, false},
                      NameCase{"дата-написания", true, true, true, true}, NameCase{"1a", true, false, true, true},
                      NameCase{"a.b:c_d", false, false, true, true}, NameCase{"a..b", false, false, false, false},
                      NameCase{"../x", false, false, false, false}, NameCase{"/etc/x", false, false, false, false},
                      NameCase{"a b", false, false, false, false}, NameCase{"a|b", false, false, false, true},
                      NameCase{"^|a", false, false, false, true}, NameCase{"^|", false, false, false, false},
                      NameCase{"a||b", false, false, false, false}, NameCase{"x²", true, true, true, true},
                      NameCase{"aÉ", true, false, true, true}));

TEST(SymbolChars, ExcludeLettersDigitsWhiteSpaceAndSigils) {
    for (char32_t c : {U'a', U'Z', U'7', U'é', U'٣', U' ', U'\u3000', U'@', U'\\'}) EXPECT_FALSE(is_symbol_char(c)) << int(c);
    for (char32_t c : {U'(', U'[', U'{', U'*', U'#', U'€', U'—'}) EXPECT_TRUE(is_symbol_char(c)) << int(c);
}

TEST(Lines, SplitDocumentLines) {
    EXPECT_EQ(joined(split_document_lines("")), "");
    EXPECT_EQ(joined(split_document_lines("a\n")), "[a]");
    EXPECT_EQ(joined(split_document_lines("a\r\nb")), "[a][b]");
    EXPECT_EQ(joined(split_document_lines("a\r\r\n\nb\r")), "[a][][b]");
    EXPECT_EQ(joined(split_document_lines("\n")), "[]");
    EXPECT_EQ(joined(split_document_lines("x\ry")), "[x\ry]");
    EXPECT_EQ(joined(split_document_lines("a\n\r")), "[a][]");
}

TEST(Lines, JoinLines) {
    EXPECT_EQ(join_lines({}), "");
    EXPECT_EQ(join_lines(std::vector<std::string>{""}), "");
    EXPECT_EQ(join_lines(std::vector<std::string>{"a", "", " b "}), "a\n\n b ");
}

TEST(Lines, TrimAndQuoteMarkers) {
    EXPECT_EQ(joined_views(trimmed_nonempty_texts({"  a  ", "", " \t", "b"})), "[a][b]");
    EXPECT_EQ(joined_views(strip_quote_markers({"> a", ">b", ">", " > c", "d", ">> e", "> > f"})),
              "[a][b][][ > c][d][> e][> f]");
}

TEST(Lines, StylesAndKnownTexts) {
    EXPECT_EQ(first_builtin_style({"Heading1", "Quote", "Title"}), "Quote");
    EXPECT_EQ(first_builtin_style({"title", "QUOTE"}), std::nullopt);
    EXPECT_EQ(first_builtin_style({"Normal"}), std::nullopt);
    EXPECT_EQ(first_builtin_style({"IntenseQuote"}), "IntenseQuote");
    std::map<std::string, std::uint64_t> map{{"Heading2", 2}};
    EXPECT_EQ(first_mapped_style({"Body", "Heading2", "Heading3"}, map), 2u);
    EXPECT_EQ(first_mapped_style({"Body"}, map), std::nullopt);
    EXPECT_EQ(first_mapped_style({}, map), std::nullopt);
    std::set<std::string> set{"alpha", "beta"};
    EXPECT_EQ(known_text_or_none(std::nullopt, set), std::nullopt);
    EXPECT_EQ(known_text_or_none(std::string("alpha"), set), "alpha");
    EXPECT_EQ(known_text_or_none(std::string("Alpha"), set), std::nullopt);
    EXPECT_EQ(known_text_or_none(std::string("alpha"), {}), std::nullopt);
}

struct Cell {
    std::uint64_t span = 1;
};
struct Row {
    std::vector<Cell> cells;
};

TEST(Lines, DocxParts) {
    std::map<std::string, int> parts{{"customXml/item1.xml", 1},      {"customXml/itemProps1.xml", 2},
                                     {"customXml/_rels/item1.xml.rels", 3}, {"customXml/item1.XML", 4},
                                     {"customXml/.xml", 5},           {"word/document.xml", 6}};
    std::vector<int> picked;
    for (const int* entry : custom_xml_parts(parts)) picked.push_back(*entry);
    EXPECT_EQ(picked, (std::vector<int>{5, 1}));
    EXPECT_TRUE(custom_xml_parts(std::map<std::string, int>{{"word/a.xml", 1}}).empty());
    using Starts = std::vector<std::vector<std::uint64_t>>;
    EXPECT_EQ(cell_start_columns(std::vector<Row>{Row{{{1}, {2}, {1}}}, Row{{{1}}}, Row{}}),
              (Starts{{0, 1, 3}, {0}, {}}));
    EXPECT_EQ(cell_start_columns(std::vector<Row>{Row{{{UINT64_MAX}, {5}, {1}}}}),
              (Starts{{0, UINT64_MAX, UINT64_MAX}}));
}

ParaNode sim_block(std::string sim) {
    para::SimBlock b;
    b.sim = std::move(sim);
    return ParaNode{std::move(b)};
}

TEST(Lines, DivisionBlocks) {
    EXPECT_FALSE(has_division_block({}));
    EXPECT_TRUE(has_division_block({ParaNode{para::Paragraph{}}, sim_block("==")}));
    EXPECT_FALSE(has_division_block({sim_block("#####")}));
    EXPECT_FALSE(has_division_block({sim_block("#_")}));
    for (const char* s : {"#", "_", "##", "==", ":=", ":#", "_=", "_-", "_:", "_/", "###", "===", "####"}) {
        EXPECT_TRUE(has_division_block({sim_block(s)})) << s;
    }
    EXPECT_FALSE(has_division_block({ParaNode{para::Diaphane{{sim_block("#")}, {}, {}}}}));
    para::StichoiBlock verse;
    verse.sim = "#";
    EXPECT_FALSE(has_division_block({ParaNode{verse}}));
}

}  // namespace
}  // namespace tolvo::vemra
