// The base and fold tables: their validation, their lookups and the script reorder map.
#include "libs/sertalo/tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tolvo::sertalo {
namespace {

void put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// A table of 8,240 bytes: magic, version 1, every count 0 and no page.
std::vector<unsigned char> empty_base() {
    std::vector<unsigned char> b(8240, 0);
    std::memcpy(b.data(), "SRTB", 4);
    put32(b, 4, 1);
    std::memset(b.data() + 48, 0xFF, 8192);
    return b;
}

std::string base_error(const std::vector<unsigned char>& bytes) {
    auto parsed = parse_base_table(bytes);
    return parsed ? "ok" : debug_text(parsed.error());
}

TEST(BaseTable, ValidatesItsBytesInOrder) {
    std::vector<unsigned char> b = empty_base();
    EXPECT_EQ(base_error(b), "ok");
    std::vector<unsigned char> short_table(b.begin(), b.end() - 1);
    EXPECT_EQ(base_error(short_table), "Data(\"base table: bad magic or truncated header\")");
    b[0] = 'X';
    EXPECT_EQ(base_error(b), "Data(\"base table: bad magic or truncated header\")");
    b = empty_base();
    put32(b, 4, 2);
    put32(b, 20, 5);  // a body that is also truncated: the version is checked first
    EXPECT_EQ(base_error(b), "Data(\"base table: unsupported version\")");
    b = empty_base();
    put32(b, 24, 1);
    EXPECT_EQ(base_error(b), "Data(\"base table: truncated body\")");
}

TEST(BaseTable, ValidatesItsGroups) {
    std::vector<unsigned char> b = empty_base();
    put32(b, 32, 1);
    b.insert(b.end(), {0, 0, 0, 0x2A, 1});
    EXPECT_EQ(base_error(b), "Data(\"base table: truncated groups section\")");
    b.push_back(2);
    b.push_back('L');
    EXPECT_EQ(base_error(b), "Data(\"base table: truncated group name\")");
    b.back() = 0xFF;
    b.push_back('x');
    EXPECT_EQ(base_error(b), "Data(\"base table: group name is not UTF-8\")");
}

TEST(BaseTable, AnEmptyTableAnswersNoEntry) {
    const std::vector<unsigned char> b = empty_base();
    auto table = parse_base_table(b);
    ASSERT_TRUE(table);
    ElementRun run;
    for (std::uint32_t cp : {0x41u, 0x3FFFFu, 0x40000u, 0xE0001u}) EXPECT_FALSE(table->lookup(cp, run)) << cp;
}

TEST(BaseTable, EmbeddedLookups) {
    const BaseTable& base = base_table();
    ElementRun run;
    ASSERT_TRUE(base.lookup(0x61, run));
    ASSERT_EQ(run.size(), 1u);
    EXPECT_EQ(secondary_of(run[0]), 0x0500);
    EXPECT_EQ(tertiary_of(run[0]), 0x05);
    const std::uint32_t a = primary_of(run[0]);
    ASSERT_TRUE(base.lookup(0x41, run));
    EXPECT_EQ(primary_of(run[0]), a);
    EXPECT_EQ(tertiary_of(run[0]) >> 6, 2) << "uppercase in the top bits of the tertiary";
    ASSERT_TRUE(base.lookup(0xE1, run));
    ASSERT_EQ(run.size(), 2u);
    EXPECT_EQ(primary_of(run[0]), a);
    EXPECT_EQ(primary_of(run[1]), 0u);
    EXPECT_NE(secondary_of(run[1]), 0u);
    ASSERT_TRUE(base.lookup(0x0000, run));
    EXPECT_EQ(run[0], 0u);
    ASSERT_TRUE(base.lookup(0xE0001, run)) << "above U+3FFFF, through the supplement";
    ASSERT_EQ(run.size(), 1u);
    EXPECT_EQ(run[0], 0u);
    EXPECT_FALSE(base.lookup(0x4E00, run));
    EXPECT_FALSE(base.lookup(0xAC00, run));
    ASSERT_TRUE(base.lookup(0x20, run));
    const std::uint32_t space = primary_of(run[0]);
    ASSERT_TRUE(base.lookup(0x62, run));
    EXPECT_LT(space, primary_of(run[0]));
    EXPECT_LT(primary_of(run[0]), base.implicit_base);
    ASSERT_TRUE(base.lookup(0xFFFE, run));
    EXPECT_EQ(primary_of(run[0]), 0x02000000u) << "U+FFFE has the lowest primary";
    ASSERT_FALSE(base.groups.empty());
    EXPECT_EQ(base.groups[0].name, "space");
}

TEST(BaseTable, ImplicitElementsRiseByBlockThenCodePoint) {
    EXPECT_EQ(primary_of(implicit_element(0x4E00)), 0xE0020202u);
    EXPECT_EQ(primary_of(implicit_element(0x3400)), 0xE00A321Eu);
    EXPECT_EQ(primary_of(implicit_element(0x20000)), 0xE027121Eu);
    EXPECT_EQ(primary_of(implicit_element(0xAC00)), 0xE051721Eu);
    EXPECT_EQ(primary_of(implicit_element(0x10FFFF)), 0xE257121Du);
    // The core ideographs (the common block, then the compatibility block's unified ones), the
    // extensions, then every other code point.
    const std::uint32_t order[] = {0x4E00, 0x4E01, 0x9FFF, 0xFA0E, 0xFA29, 0x3400, 0x4DBF,
                                   0x20000, 0x323AF, 0x33479, 0x0378, 0xAC00, 0xFA10, 0x40000, 0x10FFFF};
    for (std::size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(primary_of(implicit_element(order[i - 1])), primary_of(implicit_element(order[i])))
            << std::hex << order[i - 1] << " before " << order[i];
    EXPECT_EQ(secondary_of(implicit_element(0x4E00)), 0x0500);
}

TEST(BaseTable, ElementsInTheImplicitFormArePlacedAsTheirIdeograph) {
    // The table gives a compatibility ideograph, and a radical, the implicit primary of the
    // ideograph it sorts with: each is placed again among the core ideographs.
    const BaseTable& base = base_table();
    ElementRun run;
    ASSERT_TRUE(base.lookup(0xFA0E, run));
    ASSERT_EQ(run.size(), 1u);
    EXPECT_EQ(primary_of(run[0]), primary_of(implicit_element(0xFA0E)));
    ASSERT_TRUE(base.lookup(0x2E80, run));
    ASSERT_EQ(run.size(), 1u);
    EXPECT_EQ(primary_of(run[0]), primary_of(implicit_element(0x4E36)));
}

TEST(FoldTable, FoldsSimpleCases) {
    const FoldTable& fold = fold_table();
    EXPECT_EQ(fold.fold(0x61), 0x61u);
    EXPECT_EQ(fold.fold(0x41), 0x61u);
    EXPECT_EQ(fold.fold(0xB5), 0x3BCu);
    EXPECT_EQ(fold.fold(0x17F), 0x73u);
    EXPECT_EQ(fold.fold(0x3C2), 0x3C3u);
    EXPECT_EQ(fold.fold(0x13F8), 0x13F0u);
    EXPECT_EQ(fold.fold(0xAB70), 0x13A0u);
}

TEST(FoldTable, ValidatesAndRefusesNonScalarTargets) {
    std::vector<unsigned char> b(12, 0);
    std::memcpy(b.data(), "SRTF", 4);
    put32(b, 4, 1);
    put32(b, 8, 1);
    auto truncated = parse_fold_table(b);
    ASSERT_FALSE(truncated);
    EXPECT_EQ(debug_text(truncated.error()), "Data(\"fold table: truncated body\")");
    b.resize(20);
    put32(b, 12, 0x41);
    put32(b, 16, 0xD800);
    auto table = parse_fold_table(b);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->fold(0x41), 0x41u) << "a surrogate target is no fold";
    put32(b, 4, 2);
    EXPECT_EQ(debug_text(parse_fold_table(b).error()), "Data(\"fold table: unsupported version\")");
    EXPECT_EQ(debug_text(parse_fold_table(std::vector<unsigned char>(11, 0)).error()),
              "Data(\"fold table: bad magic or truncated header\")");
}

std::uint8_t lead_of(const BaseTable& base, const char* group) {
    for (const ReorderGroup& g : base.groups)
        if (g.name == group) return static_cast<std::uint8_t>(g.first_primary >> 24);
    ADD_FAILURE() << group;
    return 0;
}

TEST(ReorderMap, MovesScriptBlocksToTheFront) {
    const BaseTable& base = base_table();
    const std::uint8_t latn = lead_of(base, "Latn");
    const std::uint8_t grek = lead_of(base, "Grek");
    const std::uint8_t cyrl = lead_of(base, "Cyrl");
    auto grek_first = build_reorder_map(base, {"Grek"});
    ASSERT_TRUE(grek_first);
    EXPECT_EQ((*grek_first)[grek], latn);
    EXPECT_EQ((*grek_first)[latn], latn + 1);
    auto two = build_reorder_map(base, {"Cyrl", "Grek"});
    ASSERT_TRUE(two);
    EXPECT_EQ((*two)[cyrl], latn);
    EXPECT_EQ((*two)[grek], latn + 1);
    EXPECT_EQ((*two)[latn], latn + 2);
    auto others = build_reorder_map(base, {"others"});
    ASSERT_TRUE(others);
    for (int b = 0; b < 256; ++b) EXPECT_EQ((*others)[b], b);
    auto twice = build_reorder_map(base, {"Grek", "Cyrl", "Grek"});
    ASSERT_TRUE(twice);
    EXPECT_EQ((*twice)[grek], latn) << "a code given twice takes effect at its first place";
    auto latin_last = build_reorder_map(base, {"others", "Latn"});
    ASSERT_TRUE(latin_last);
    EXPECT_GT((*latin_last)[latn], (*latin_last)[grek]);
    EXPECT_GT((*latin_last)[latn], (*latin_last)[lead_of(base, "Hani")]);
    // Lead bytes outside every block stay.
    EXPECT_EQ((*latin_last)[0xE0], 0xE0);
    EXPECT_EQ((*latin_last)[0x01], 0x01);
}

TEST(ReorderMap, RefusesUnknownAndUnsupportedGroups) {
    const BaseTable& base = base_table();
    EXPECT_EQ(debug_text(build_reorder_map(base, {"Hani"}).error()), "UnsupportedReorderGroup { name: \"Hani\" }");
    EXPECT_EQ(debug_text(build_reorder_map(base, {"Grek", "Hang"}).error()),
              "UnsupportedReorderGroup { name: \"Hang\" }");
    EXPECT_EQ(debug_text(build_reorder_map(base, {"latn"}).error()), "UnknownReorderGroup { name: \"latn\" }");
}

TEST(ReorderMap, MovesPunctuationBehindDigits) {
    const BaseTable& base = base_table();
    auto map = build_reorder_map(base, {"punct"});
    ASSERT_TRUE(map);
    const std::uint8_t space = lead_of(base, "space");
    const std::uint8_t symbol = lead_of(base, "symbol");
    const std::uint8_t latn = lead_of(base, "Latn");
    EXPECT_EQ((*map)[symbol], space) << "symbol/currency move to the first lead byte";
    EXPECT_EQ((*map)[space], space + (latn - symbol)) << "space/punct after the digits";
    EXPECT_EQ((*map)[latn], latn);
}

}  // namespace
}  // namespace tolvo::sertalo
