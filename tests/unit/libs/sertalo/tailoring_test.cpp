// The registry of embedded tailorings and the parsers of the text and JSON forms.
#include "libs/sertalo/tailoring.h"

#include <gtest/gtest.h>

#include "libs/sertalo/embedded.h"

namespace tolvo::sertalo {
namespace {

std::string answer(std::string_view tag) {
    const auto found = lookup_embedded_tailoring(tag);
    if (!found) return "not found";
    switch (found->kind) {
        case EmbeddedTailoring::Kind::Root: return "root";
        case EmbeddedTailoring::Kind::NotSupported: return "not supported";
        case EmbeddedTailoring::Kind::File: return std::string(found->name);
    }
    return "?";
}

struct RegistryCase {
    const char* tag;
    const char* want;
};

class Registry : public ::testing::TestWithParam<RegistryCase> {};

TEST_P(Registry, FindsTheTagsTailoring) { EXPECT_EQ(answer(GetParam().tag), GetParam().want) << GetParam().tag; }

INSTANTIATE_TEST_SUITE_P(Rows, Registry,
                         ::testing::Values(RegistryCase{"sh", "sh.json"}, RegistryCase{"hr", "sh.json"},
                                           RegistryCase{"bs", "sh.json"}, RegistryCase{"sr-Latn", "sh.json"},
                                           RegistryCase{"sr-Latn-RS", "sh.json"}, RegistryCase{"bs-Cyrl", "sr.json"},
                                           RegistryCase{"sv", "sv.json"}, RegistryCase{"ru", "ru.txt"},
                                           RegistryCase{"ru-RU", "ru.txt"}, RegistryCase{"EN-us", "root"},
                                           RegistryCase{"de-CH", "root"}, RegistryCase{"zh-Hant-TW", "root"},
                                           RegistryCase{"zh-Hant", "root"},
                                           RegistryCase{"nb", "no.json"}, RegistryCase{"nn-NO", "no.json"},
                                           RegistryCase{"ja", "not supported"},
                                           RegistryCase{"ja-JP", "not supported"},
                                           RegistryCase{"zh-Hans", "not supported"},
                                           RegistryCase{"xx", "not found"}, RegistryCase{"", "not found"},
                                           RegistryCase{"desc", "not found"}));

TEST(Registry, RowsAreSortedAndNameEmbeddedFiles) {
    const auto rows = embedded_registry();
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_LT(std::string_view(rows[i - 1].tag), rows[i].tag);
    for (const RegistryRow& row : rows) EXPECT_NO_THROW(lookup_embedded_tailoring(row.tag)) << row.tag;
    // Every embedded file is named by a row.
    for (const EmbeddedFile& file : embedded_files()) {
        bool named = false;
        for (const RegistryRow& row : rows) named |= std::string_view(row.target) == file.name;
        EXPECT_TRUE(named) << file.name;
    }
}

std::string bucket_error(std::string_view text) {
    auto parsed = parse_bucket_list(text);
    return parsed ? "ok" : debug_text(parsed.error());
}

TEST(BucketList, ReadsDirectivesAndBuckets) {
    auto list = parse_bucket_list(
        "#! locale xy\r\n#! aliases a-b  c\n#! tier approximate\n#! reorder Grek Latn\n#! cldr 41\n#! gen\n"
        "#\n# a comment\n\n  Aa  \nB b\n#!locale yz\n");
    ASSERT_TRUE(list) << debug_text(list.error());
    EXPECT_EQ(list->locale, "yz");
    EXPECT_EQ(list->aliases, (std::vector<std::string>{"a-b", "c"}));
    EXPECT_EQ(list->reorder, (std::vector<std::string>{"Grek", "Latn"}));
    EXPECT_EQ(list->tier, TailoringTier::Approximate);
    EXPECT_EQ(list->buckets, (std::vector<std::vector<std::uint32_t>>{{'A', 'a'}, {'B', 'b'}}));
    auto bare = parse_bucket_list("a\n");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->tier);
    EXPECT_FALSE(bare->locale);
}

TEST(BucketList, ReportsTheFirstFault) {
    std::string repeat;
    for (int i = 1; i <= 13; ++i) repeat += i == 10 ? "a\n" : "#\n";
    repeat += "ba\n";
    EXPECT_EQ(bucket_error(repeat), "Duplicate { line: 14, entry: 'a', first: 10 }");
    EXPECT_EQ(bucket_error("x\naba\n"), "Duplicate { line: 2, entry: 'a', first: 2 }");
    EXPECT_EQ(bucket_error("#! locale x\n#! cldr 41\n#! tier Perfect\n"),
              "UnknownDirective { line: 3, name: \"tier Perfect\" }");
    EXPECT_EQ(bucket_error("#! sorting on\n"), "UnknownDirective { line: 1, name: \"sorting\" }");
    EXPECT_EQ(bucket_error("a\n\u3000\u00A0x\n"), "ok") << "White_Space only separates";
    EXPECT_EQ(bucket_error("#! tier\n"), "UnknownDirective { line: 1, name: \"tier \" }");
}

std::string spec_error(std::string_view text) {
    auto parsed = parse_tailoring_spec(text);
    return parsed ? "ok" : debug_text(parsed.error());
}

struct SpecCase {
    const char* json;
    const char* want;
};

class Spec : public ::testing::TestWithParam<SpecCase> {};

TEST_P(Spec, ChecksItsKeysInOrder) { EXPECT_EQ(spec_error(GetParam().json), GetParam().want) << GetParam().json; }

#define HEAD R"("locale": "x", "tier": "perfect", )"

INSTANTIATE_TEST_SUITE_P(
    Messages, Spec,
    ::testing::Values(
        SpecCase{"[]", "Malformed(\"not an object\")"}, SpecCase{"{}", "Malformed(\"missing locale\")"},
        SpecCase{R"({"locale": 1})", "Malformed(\"locale is not a string\")"},
        SpecCase{R"({"locale": "x", "aliases": "a"})", "Malformed(\"aliases is not an array\")"},
        SpecCase{R"({"locale": "x", "aliases": [1]})", "Malformed(\"alias is not a string\")"},
        SpecCase{R"({"locale": "x", "tier": "Perfect", "alphabet": []})", "Malformed(\"missing or invalid tier\")"},
        SpecCase{R"({"locale": "x", "tier": "perfect"})", "Malformed(\"missing alphabet\")"},
        SpecCase{"{" HEAD R"("alphabet": [[]]})", "Malformed(\"empty tie group\")"},
        SpecCase{"{" HEAD R"("alphabet": [3]})", "Malformed(\"alphabet entry is neither string nor array\")"},
        SpecCase{"{" HEAD R"("alphabet": [["a", 1]]})", "Malformed(\"tie-group member is not a string\")"},
        SpecCase{"{" HEAD R"("alphabet": [], "digraphs": {}})", "Malformed(\"digraphs not an array\")"},
        SpecCase{"{" HEAD R"("alphabet": [], "digraphs": ["ch"]})", "Malformed(\"digraph not a pair\")"},
        SpecCase{"{" HEAD R"("alphabet": [], "digraphs": [["c"]]})", "Malformed(\"digraph element\")"},
        SpecCase{"{" HEAD R"("alphabet": [], "digraphs": [["c", "hh"]]})",
                 "Malformed(\"digraph element is not one codepoint\")"},
        SpecCase{"{" HEAD R"("alphabet": [], "digraphs": [["c", "h", ""]]})", "Malformed(\"digraph case patterns\")"},
        SpecCase{"{" HEAD R"("alphabet": [], "digraphs": [["cc", "h", "xx"]]})",
                 "Malformed(\"digraph case patterns\")"},
        SpecCase{"{" HEAD R"("alphabet": [], "precomposed": []})", "Malformed(\"precomposed\")"},
        SpecCase{"{" HEAD R"("alphabet": [], "precomposed": {"a": "b"}})", "Malformed(\"precomposed list\")"},
        SpecCase{"{" HEAD R"("alphabet": [], "precomposed": {"a": [1]}})", "Malformed(\"precomposed entry\")"},
        SpecCase{"{" HEAD R"("alphabet": [], "precomposed": {"a": ["bc"]}})",
                 "Malformed(\"precomposed entry is not one codepoint\")"},
        SpecCase{"{" HEAD R"("alphabet": [], "equivalents": {"a": ["bc"]}})",
                 "Malformed(\"equivalent entry is not one codepoint\")"},
        SpecCase{"{" HEAD R"("alphabet": [], "derived": {"ab": 3}})", "Malformed(\"derived key is not one codepoint\")"},
        SpecCase{"{" HEAD R"("alphabet": [], "derived": {"a": 3}})", "Malformed(\"derived value\")"},
        SpecCase{"{" HEAD R"("alphabet": [], "derived": {"a": ["b"]}})", "Malformed(\"derived mark\")"},
        SpecCase{"{" HEAD R"("alphabet": [], "derived": {"a": [1, "b"]}})", "Malformed(\"derived member\")"},
        SpecCase{"{" HEAD R"("alphabet": [], "decompositions": {"ñ": "n"}})", "Malformed(\"decomposition value\")"},
        SpecCase{"{" HEAD R"("alphabet": [], "decompositions": {"ñ": ["n"]}})",
                 "Malformed(\"decomposition element\")"},
        SpecCase{"{" HEAD R"("alphabet": [], "decompositions": {"ñx": ["n", "\u0303"]}})",
                 "Malformed(\"decomposition element\")"},
        SpecCase{"{" HEAD R"("alphabet": [], "reorder": "Latn"})", "Malformed(\"reorder not an array\")"},
        SpecCase{"{" HEAD R"("alphabet": [], "reorder": [1]})", "Malformed(\"reorder group is not a string\")"},
        SpecCase{"{" HEAD R"("alphabet": [], "precomposed": {}, "caseFirst": "upper", "other": 1})", "ok"}));

TEST(Spec, ReadsEveryPart) {
    auto t = parse_tailoring_spec(R"({"locale": "sh", "aliases": ["hr"], "tier": "approximate",
        "alphabet": ["c", ["d", "đ"], "dž"], "digraphs": [["d", "ž"], ["l", "j", "ll|UU"], ["n", "j", "ll|ll"]],
        "precomposed": {"dž": ["ǆ", "ǅ"]}, "equivalents": {"c": ["ⅽ"]},
        "derived": {"ṧ": ["š", "\u0307"]}, "decompositions": {"Ñ": ["N", "\u0303"]}, "reorder": ["Latn", "Cyrl"]})");
    ASSERT_TRUE(t) << debug_text(t.error());
    EXPECT_EQ(t->locale, "sh");
    EXPECT_EQ(t->tier, TailoringTier::Approximate);
    EXPECT_EQ(t->alphabet, (std::vector<std::vector<std::string>>{{"c"}, {"d", "đ"}, {"dž"}}));
    ASSERT_EQ(t->digraphs.size(), 3u);
    EXPECT_EQ(t->digraphs[0].cases, 13) << "no patterns: ll, Ul and UU";
    EXPECT_EQ(t->digraphs[1].cases, 9);
    EXPECT_EQ(t->digraphs[2].cases, 1);
    EXPECT_EQ(t->precomposed, (MemberList{{"dž", {0x1C6, 0x1C5}}}));
    EXPECT_EQ(t->equivalents, (MemberList{{"c", {0x217D}}}));
    ASSERT_EQ(t->derived.size(), 1u);
    EXPECT_EQ(t->derived[0].member, "š");
    EXPECT_EQ(t->derived[0].key, 0x1E67u);
    EXPECT_EQ(t->derived[0].mark, 0x307u);
    ASSERT_EQ(t->decompositions.size(), 1u);
    EXPECT_EQ(t->decompositions[0].key, 0xD1u);
    EXPECT_EQ(t->decompositions[0].base, static_cast<std::uint32_t>('N'));
    EXPECT_EQ(t->reorder, (std::vector<std::string>{"Latn", "Cyrl"}));
    EXPECT_TRUE(spec_error("{").starts_with("Malformed(\"[json.exception.parse_error")) << spec_error("{");
}

TEST(CasePatterns, ReadsBarSeparatedShapes) {
    EXPECT_EQ(parse_case_patterns("ll|lU|Ul|UU"), 15);
    EXPECT_EQ(parse_case_patterns("ll|UU"), 9);
    EXPECT_EQ(parse_case_patterns("Ul|Ul"), 4);
    EXPECT_FALSE(parse_case_patterns(""));
    EXPECT_FALSE(parse_case_patterns("ll|"));
    EXPECT_FALSE(parse_case_patterns("LL"));
}

TEST(Quoting, EscapesWhatIsNotPrintable) {
    EXPECT_EQ(quoted_text("a\"b\\c\td\n"), "\"a\\\"b\\\\c\\td\\n\"");
    EXPECT_EQ(quoted_text("é\u0301 \u200B"), "\"é\\u{301} \\u{200b}\"");
    EXPECT_EQ(quoted_char('\''), "'\\''");
    EXPECT_EQ(quoted_char(0x301), "'\\u{301}'");
    EXPECT_EQ(quoted_char(0xA0), "'\\u{a0}'");
}

}  // namespace
}  // namespace tolvo::sertalo
