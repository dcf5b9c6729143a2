// Compact rows: every kind of cell and row number reads back as stored, in
// order and out of order, across blocks; the text indexes find what was put in.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/value/text.h"
#include "relational/row_index.h"
#include "relational/row_store.h"

namespace tolvo {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(RowStore, EveryKindOfCellReadsBackAsStored) {
    const std::vector<Value> cells = {
        Value::null(),
        Value::make_bool(false),
        Value::make_bool(true),
        Value::make_int(0),
        Value::make_int(127),
        Value::make_int(128),
        Value::make_int(-1),
        Value::make_int(-128),
        Value::make_int(-129),
        Value::make_int(32767),
        Value::make_int(1 << 23),
        Value::make_int(-(std::int64_t{1} << 40)),
        Value::make_int(kMin),
        Value::make_int(kMax),
        Value::make_float(-0.0),
        Value::make_float(2.5),
        Value::make_float(std::numeric_limits<double>::infinity()),
        Value::make_text(""),
        Value::make_text(std::string(111, 'a')),
        Value::make_text(std::string(112, 'b')),
        Value::make_text(std::string(70000, 'c')),
        Value::make_text(std::string("\xc3\xa4\0b", 4)),
        Value::make_instant(Instant{86400, 5, std::int16_t{60}}),
    };
    RowStore rows(static_cast<std::uint32_t>(cells.size()));
    rows.append(FetchedRow{std::nullopt, cells});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.rowid(0), std::nullopt);
    for (std::uint32_t c = 0; c < cells.size(); ++c) {
        std::optional<Value> got = rows.cell(0, c);
        ASSERT_TRUE(got) << c;
        EXPECT_EQ(got->kind(), cells[c].kind()) << c;
        EXPECT_EQ(value_display(*got), value_display(cells[c])) << c;
        std::string scratch;
        EXPECT_EQ(rows.cell_display(0, c, scratch), value_display(cells[c])) << c;
    }
    EXPECT_TRUE(std::signbit(rows.cell(0, 14)->as_float()));
    // Written over a place, a cell reads as `cell` gives it, whatever the place held before:
    // a longer or shorter text, or another kind.
    for (const Value& before : {Value::make_text(std::string(200, 'z')), Value::make_text("q"), Value::make_int(3)}) {
        Value place = before;
        for (std::uint32_t c = 0; c < cells.size(); ++c) {
            ASSERT_TRUE(rows.cell_into(0, c, place)) << c;
            EXPECT_EQ(place.kind(), cells[c].kind()) << c;
            EXPECT_EQ(value_display(place), value_display(cells[c])) << c;
        }
    }
    EXPECT_TRUE(rows.is_null(0, 0));
    EXPECT_TRUE(rows.blank(0, 0));
    EXPECT_FALSE(rows.blank(0, 1));
}

TEST(RowStore, ShortRowsMissTheirLastCellsAndNullsAreCells) {
    RowStore rows(3);
    rows.append(FetchedRow{1, {Value::make_int(5)}});
    rows.append(FetchedRow{2, {Value::make_int(5), Value::null(), Value::make_text("x")}});
    EXPECT_TRUE(rows.has_cell(0, 0));
    EXPECT_FALSE(rows.has_cell(0, 1));
    EXPECT_EQ(rows.cell(0, 2), std::nullopt);
    EXPECT_TRUE(rows.blank(0, 2));
    EXPECT_TRUE(rows.has_cell(1, 1));
    EXPECT_TRUE(rows.cell(1, 1)->is_null());
    EXPECT_EQ(rows.cell(1, 2)->as_text(), "x");
    // Columns past the width are never cells.
    EXPECT_EQ(rows.cell(1, 3), std::nullopt);
    EXPECT_EQ(rows.cell(2, 0), std::nullopt);
    // Where there is no cell, the place keeps what it held.
    Value place = Value::make_text("kept");
    EXPECT_FALSE(rows.cell_into(0, 2, place));
    EXPECT_FALSE(rows.cell_into(1, 3, place));
    EXPECT_FALSE(rows.cell_into(2, 0, place));
    EXPECT_EQ(place.as_text(), "kept");
}

TEST(RowStore, RowNumbersAndCellsThatRepeatThemReadBackInAnyOrder) {
    // Runs of consecutive numbers, gaps, negatives, the extremes and rows without a number,
    // and an integer key equal to the row's number, over enough rows to fill several blocks;
    // first a run broken by one number and taken up again.
    std::vector<std::optional<std::int64_t>> rowids = {30, 31, 99, 33, 34, 2};
    for (std::int64_t i = 1; i <= 20000; ++i) rowids.push_back(i);
    for (std::int64_t i : {kMax - 1, kMax, kMin, kMin + 1, std::int64_t{-5}, std::int64_t{-4}})
        rowids.push_back(i);
    rowids.push_back(std::nullopt);
    rowids.push_back(7);
    rowids.push_back(std::nullopt);
    for (std::int64_t i = 100; i < 40000; i += 3) rowids.push_back(i);
    RowStore rows(3);
    for (std::size_t r = 0; r < rowids.size(); ++r) {
        const Value key = rowids[r] ? Value::make_int(*rowids[r]) : Value::make_int(static_cast<std::int64_t>(r));
        rows.append(FetchedRow{rowids[r], {key, Value::make_text(std::string(r % 97, 'x')),
                                           Value::make_int(static_cast<std::int64_t>(r))}});
    }
    ASSERT_EQ(rows.size(), rowids.size());
    auto check = [&](std::uint32_t r) {
        EXPECT_EQ(rows.rowid(r), rowids[r]) << r;
        const std::int64_t key = rowids[r] ? *rowids[r] : static_cast<std::int64_t>(r);
        EXPECT_EQ(rows.cell(r, 0)->as_int(), key) << r;
        EXPECT_EQ(rows.cell(r, 1)->as_text().size(), r % 97) << r;
        EXPECT_EQ(rows.cell(r, 2)->as_int(), static_cast<std::int64_t>(r)) << r;
    };
    for (std::uint32_t r = 0; r < rows.size(); ++r) check(r);
    for (std::uint32_t r = rows.size(); r-- > 0;) check(r);
    for (std::uint32_t r = 0; r < rows.size(); r += 37) check((r * 7919u) % rows.size());
}

TEST(RowStore, RowsLargerThanABlockStandAlone) {
    RowStore rows(2);
    for (std::int64_t r = 1; r <= 6; ++r)
        rows.append(FetchedRow{r, {Value::make_text(std::string(r % 2 ? 300000 : 10, 'a' + r)), Value::make_int(r)}});
    for (std::uint32_t r = 6; r-- > 0;) {
        EXPECT_EQ(rows.cell(r, 0)->as_text(), std::string(r % 2 ? 10 : 300000, static_cast<char>('b' + r))) << r;
        EXPECT_EQ(rows.cell(r, 1)->as_int(), r + 1) << r;
        EXPECT_EQ(rows.rowid(r), r + 1) << r;
    }
}

TEST(RowStore, RowsOfEverySizeAreFoundAcrossManyBlocks) {
    // Tiny rows beside rows of kilobytes and a few larger than a block, so that some stretches
    // of rows lie in one block and others spread over many; each row read back in any order,
    // its number cell (the same as its rowid) and its text alike.
    auto text_of = [](std::uint32_t r) {
        const std::size_t size = r % 500 == 7 ? 300000 : r % 3 == 0 ? 3000 + r % 1000 : r % 13;
        return std::string(size, static_cast<char>('a' + r % 26));
    };
    constexpr std::uint32_t kRows = 6000;
    RowStore rows(2);
    for (std::uint32_t r = 0; r < kRows; ++r)
        rows.append(FetchedRow{std::int64_t{r} + 1, {Value::make_int(std::int64_t{r} + 1), Value::make_text(text_of(r))}});
    auto check = [&](std::uint32_t r) {
        EXPECT_EQ(rows.rowid(r), std::int64_t{r} + 1) << r;
        Value place;
        ASSERT_TRUE(rows.cell_into(r, 0, place)) << r;
        EXPECT_EQ(place.as_int(), std::int64_t{r} + 1) << r;
        ASSERT_TRUE(rows.cell_into(r, 1, place)) << r;
        EXPECT_EQ(place.as_text(), text_of(r)) << r;
    };
    for (std::uint32_t r = 0; r < kRows; ++r) check(r);
    for (std::uint32_t r = kRows; r-- > 0;) check(r);
    for (std::uint32_t k = 0; k < kRows; ++k) check((k * 7919u) % kRows);
}

TEST(RowStore, RowsWithoutNumbersAndRowsCopiedFromAnotherStore) {
    RowStore from(2);
    from.append(FetchedRow{9, {Value::make_int(9), Value::make_text("a")}});
    from.append(FetchedRow{10, {Value::make_int(1), Value::null()}});
    RowStore plain(2);
    plain.drop_rowids();
    plain.append_from(from, 1);
    plain.append_from(from, 0);
    EXPECT_EQ(plain.rowid(0), std::nullopt);
    EXPECT_EQ(plain.cell(0, 0)->as_int(), 1);
    EXPECT_TRUE(plain.cell(0, 1)->is_null());
    EXPECT_EQ(plain.cell(1, 0)->as_int(), 9);
    EXPECT_EQ(plain.cell(1, 1)->as_text(), "a");
}

TEST(RowStore, ARowOfMoreCellsThanColumnsIsAFault) {
    RowStore rows(1);
    rows.begin_row(1);
    rows.add_int(1);
    rows.add_int(2);
    EXPECT_THROW(rows.end_row(), std::logic_error);
    // A row begun again replaces the one left unfinished.
    rows.begin_row(2);
    rows.add_text("t");
    rows.end_row();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.cell(0, 0)->as_text(), "t");
}

std::string text_of_number(std::uint32_t n) { return "name " + std::to_string(n % 5000); }

TEST(NameIndex, ARepeatedNameMovesToItsLastRow) {
    NameIndex index;
    auto text_of = [](std::uint32_t row, std::string& scratch) -> std::string_view {
        scratch = text_of_number(row);
        return scratch;
    };
    for (std::uint32_t r = 0; r < 20000; ++r) index.assign(text_of_number(r), r, text_of);
    EXPECT_EQ(index.size(), 5000u);
    EXPECT_EQ(index.find("name 7", text_of), 15007u);
    EXPECT_EQ(index.find("name 4999", text_of), 19999u);
    EXPECT_EQ(index.find("name 5000", text_of), std::nullopt);
    EXPECT_EQ(NameIndex().find("name 7", text_of), std::nullopt);
}

TEST(TextPositions, EveryPositionOfATextInOrderAndNoneOfTheLeftOut) {
    auto text_of = [](std::size_t p, std::string& scratch) -> std::optional<std::string_view> {
        if (p % 10 == 9) return std::nullopt;
        scratch = "v" + std::to_string(p % 3);
        return std::string_view(scratch);
    };
    TextPositions index(30, text_of);
    EXPECT_EQ(index.find("v0", text_of), (std::vector<std::uint32_t>{0, 3, 6, 12, 15, 18, 21, 24, 27}));
    EXPECT_EQ(index.find("v2", text_of), (std::vector<std::uint32_t>{2, 5, 8, 11, 14, 17, 20, 23, 26}));
    EXPECT_TRUE(index.find("v3", text_of).empty());
    EXPECT_TRUE(TextPositions(0, text_of).find("v0", text_of).empty());

    auto many_of = [](std::size_t p, std::string& scratch) -> std::optional<std::string_view> {
        scratch = "w" + std::to_string(p % 1000);
        return std::string_view(scratch);
    };
    TextPositions many(50000, many_of);
    for (std::uint32_t k : {0u, 7u, 999u}) {
        std::vector<std::uint32_t> expected;
        for (std::uint32_t p = k; p < 50000; p += 1000) expected.push_back(p);
        EXPECT_EQ(many.find("w" + std::to_string(k), many_of), expected) << k;
    }
    EXPECT_TRUE(many.find("w1000", many_of).empty());
}

// A row given with a repeat count is stored once while rowids rise, and
// row by row once they do not; either way every copy reads as its own row.
TEST(RowStore, RepeatedRowsReadAsTheRowsTheyStandFor) {
    struct Case {
        const char* what;
        std::vector<FetchedRow> rows;
        std::vector<std::int64_t> rowids;  // of every row, in order
        std::vector<std::int64_t> cells;   // column 0 of every row
        std::uint32_t run_rows;
    };
    const std::vector<Case> cases = {
        {"a run first", {{2, {Value::make_int(7)}, 3}, {5, {Value::make_int(8)}, 1}}, {2, 3, 4, 5}, {7, 7, 7, 8}, 2},
        {"a run between rows", {{1, {Value::make_int(1)}, 1}, {2, {Value::make_int(2)}, 2}, {9, {Value::make_int(9)}, 2}},
         {1, 2, 3, 9, 10}, {1, 2, 2, 9, 9}, 2},
        // A cell equal to its row's rowid stays that value in every copy.
        {"a cell like the rowid", {{4, {Value::make_int(4)}, 3}}, {4, 5, 6}, {4, 4, 4}, 2},
        {"falling rowids", {{5, {Value::make_int(1)}, 1}, {3, {Value::make_int(2)}, 2}}, {5, 3, 4}, {1, 2, 2}, 0},
        {"a repeat of none", {{1, {Value::make_int(1)}, 0}, {2, {Value::make_int(2)}, 1}}, {2}, {2}, 0},
    };
    for (const Case& k : cases) {
        RowStore rows(1);
        for (const FetchedRow& r : k.rows) rows.append(r);
        std::vector<std::int64_t> rowids, cells;
        for (std::uint32_t r = 0; r < rows.size(); ++r) {
            rowids.push_back(rows.rowid(r).value_or(-1));
            cells.push_back(rows.int_cell(r, 0).value_or(-1));
        }
        EXPECT_EQ(rowids, k.rowids) << k.what;
        EXPECT_EQ(cells, k.cells) << k.what;
        EXPECT_EQ(rows.run_rows(), k.run_rows) << k.what;
        if (k.run_rows == 0) continue;
        for (std::uint32_t r = 0; r < rows.size(); ++r) EXPECT_EQ(rows.row_with_rowid(k.rowids[r]), r) << k.what;
        EXPECT_EQ(rows.row_with_rowid(k.rowids.back() + 1), std::nullopt) << k.what;
        EXPECT_EQ(rows.row_with_rowid(k.rowids.front() - 1), std::nullopt) << k.what;
    }
}

TEST(RowStore, ATruncatedStoreReadsAsIfTheRowsPastItWereNeverAppended) {
    // Rows across several blocks, groups and chunks; truncated at each kind of boundary, then
    // appended to again, the store reads as one that never held the rows dropped.
    for (const std::uint32_t keep : {0u, 1u, 15u, 16u, 17u, 255u, 256u, 257u, 3000u}) {
        RowStore store(2);
        RowStore plain(2);
        const std::string long_text(5000, 'x');
        for (std::uint32_t i = 0; i < 4000; ++i) {
            store.append(FetchedRow{std::int64_t{i + 1}, {Value::make_int(i), Value::make_text(i % 7 ? "s" : long_text)}});
            if (i < keep)
                plain.append(FetchedRow{std::int64_t{i + 1}, {Value::make_int(i), Value::make_text(i % 7 ? "s" : long_text)}});
        }
        store.truncate(keep);
        ASSERT_EQ(store.size(), keep);
        for (std::uint32_t i = 0; i < 50; ++i) {
            const FetchedRow next{std::int64_t{keep + 1000 + i}, {Value::make_int(-1 - i), Value::make_text(long_text)}};
            store.append(next);
            plain.append(next);
        }
        ASSERT_EQ(store.size(), plain.size());
        for (std::uint32_t r = 0; r < store.size(); ++r) {
            ASSERT_EQ(store.rowid(r), plain.rowid(r)) << keep << " " << r;
            for (std::uint32_t c = 0; c < 2; ++c)
                ASSERT_EQ(value_display(*store.cell(r, c)), value_display(*plain.cell(r, c))) << keep << " " << r;
        }
        EXPECT_EQ(store.row_with_rowid(keep + 1000), plain.row_with_rowid(keep + 1000));
    }
}

}  // namespace
}  // namespace tolvo
