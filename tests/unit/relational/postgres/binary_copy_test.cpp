// The rows of a binary copy as the server streams them: a whole stream is stored row by row,
// and a stream that breaks the form fails instead of storing rows it did not give.

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/value/text.h"
#include "relational/postgres/reads.h"
#include "relational/row_store.h"

namespace tolvo {
namespace {

constexpr unsigned kInt4 = 23;
constexpr unsigned kText = 25;

std::string big(std::uint64_t n, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    return out;
}

std::string header(std::uint32_t flags = 0, std::string extension = {}) {
    return std::string("PGCOPY\n\377\r\n\0", 11) + big(flags, 4) + big(extension.size(), 4) + extension;
}

// A row of an int4 and a text cell (none: Null).
std::string row(std::int32_t n, const char* text) {
    std::string out = big(2, 2) + big(4, 4) + big(static_cast<std::uint32_t>(n), 4);
    if (text == nullptr) return out + big(0xFFFFFFFF, 4);
    return out + big(std::string(text).size(), 4) + text;
}

const std::string kTrailer = big(0xFFFF, 2);

struct Streamed {
    std::vector<std::string> failures;  // of each message, then of the end, empty where none
    std::vector<std::string> rows;      // each stored row's cells, shown
};

// Each stored row's number and cells, shown.
std::vector<std::string> shown(const RowStore& rows) {
    std::vector<std::string> out;
    for (std::uint32_t r = 0; r < rows.size(); ++r) {
        std::string line = std::to_string(rows.rowid(r).value_or(0)) + ":";
        for (std::uint32_t c = 0; c < rows.width(); ++c) {
            std::optional<Value> cell = rows.cell(r, c);
            line += " " + (cell ? value_display(*cell) : std::string("?"));
        }
        out.push_back(line);
    }
    return out;
}

// The table has three columns; the copy gives the first and the third.
Streamed stream(const std::vector<std::string>& messages) {
    RowStore into(3);
    const std::vector<std::uint32_t> placed = {0, 2};
    BinaryCopyRows rows({kInt4, kText}, placed, into);
    Streamed out;
    for (const std::string& message : messages) {
        ReadFailure failed = rows.take(message);
        out.failures.push_back(failed.value_or(""));
        if (failed) return out;
    }
    out.failures.push_back(rows.finish().value_or(""));
    out.rows = shown(into);
    return out;
}

TEST(BinaryCopyRows, AWholeStreamStoresItsRowsAtTheirColumns) {
    // Numbered from 1; the column between the two asked is Null.
    RowStore expected(3);
    expected.append(FetchedRow{1, {Value::make_int(7), Value::null(), Value::make_text("a")}});
    expected.append(FetchedRow{2, {Value::make_int(-2), Value::null(), Value::null()}});
    expected.append(FetchedRow{3, {Value::make_int(3), Value::null(), Value::make_text("")}});
    // The trailer alone in a message of its own, or after the last row in its message; a header
    // with an extension, which is passed over.
    const std::vector<std::vector<std::string>> streams = {
        {header(0, "ext") + row(7, "a"), row(-2, nullptr), row(3, "") + kTrailer},
        {header() + row(7, "a") + row(-2, nullptr) + row(3, ""), kTrailer},
    };
    for (const std::vector<std::string>& messages : streams) {
        const Streamed got = stream(messages);
        EXPECT_EQ(got.failures, std::vector<std::string>(messages.size() + 1, ""));
        EXPECT_EQ(got.rows, shown(expected));
    }
}

TEST(BinaryCopyRows, AStreamThatBreaksTheFormFails) {
    const std::string body = row(1, "x");
    const struct {
        const char* label;
        std::vector<std::string> messages;
    } cases[] = {
        {"flags a reader must know", {header(0x00010000) + body + kTrailer}},
        {"no signature", {"PGCOPY\n" + body}},
        {"an extension longer than the header", {header().substr(0, 15) + big(99, 4)}},
        {"a row of another count of cells", {header() + big(3, 2) + body.substr(2) + big(0xFFFFFFFF, 4)}},
        {"a cell longer than its row", {header() + big(2, 2) + big(4, 4) + big(1, 4) + big(50, 4) + "ab"}},
        {"a negative length", {header() + big(2, 2) + big(4, 4) + big(1, 4) + big(0xFFFFFFFE, 4)}},
        {"an int4 of two bytes", {header() + big(2, 2) + big(2, 4) + big(1, 2) + big(0xFFFFFFFF, 4)}},
        {"bytes after the trailer in its message", {header() + body + kTrailer + body}},
        {"a message after the trailer", {header() + body + kTrailer, body}},
        {"no trailer", {header() + body, body}},
        {"only a header", {header()}},
    };
    for (const auto& c : cases) {
        const Streamed got = stream(c.messages);
        EXPECT_NE(got.failures.back(), "") << c.label;
    }
}

// One cell of each kind the copy decodes from its bytes, read as the same cell's text reads: the
// server's integers sign-extended, floats by their bits (a NaN of any sign as the text "NaN"
// reads), booleans by their byte; a cell of another size than its kind's fails the stream.
TEST(BinaryCopyRows, EachKindReadsAsItsText) {
    constexpr unsigned kBool = 16, kInt2 = 21, kInt8 = 20, kFloat4 = 700, kFloat8 = 701;
    const struct {
        unsigned type;
        std::string bytes;
        std::optional<Value> expected;  // none: the stream fails
    } cases[] = {
        {kBool, big(1, 1), Value::make_bool(true)},
        {kBool, big(0, 1), Value::make_bool(false)},
        {kInt2, big(0xFFFE, 2), Value::make_int(-2)},
        {kInt4, big(0x80000000, 4), Value::make_int(INT32_MIN)},
        {kInt8, big(0xFFFFFFFFFFFFFFFF, 8), Value::make_int(-1)},
        {kInt8, big(0x7FFFFFFFFFFFFFFF, 8), Value::make_int(INT64_MAX)},
        {kFloat4, big(0x3FC00000, 4), Value::make_float(1.5)},
        {kFloat8, big(0x8000000000000000, 8), Value::make_float(-0.0)},
        {kFloat8, big(0x7FF0000000000000, 8), Value::make_float(HUGE_VAL)},
        {kFloat8, big(0xFFF8000000000000, 8), Value::make_float(std::numeric_limits<double>::quiet_NaN())},
        {kFloat4, big(0xFFC00000, 4), Value::make_float(std::numeric_limits<double>::quiet_NaN())},
        {kBool, big(1, 2), std::nullopt},
        {kInt2, big(1, 4), std::nullopt},
        {kInt8, big(1, 4), std::nullopt},
        {kFloat4, big(1, 8), std::nullopt},
        {kFloat8, big(1, 4), std::nullopt},
    };
    for (const auto& c : cases) {
        RowStore into(1);
        const std::vector<std::uint32_t> placed = {0};
        BinaryCopyRows rows({c.type}, placed, into);
        const std::string message = header() + big(1, 2) + big(c.bytes.size(), 4) + c.bytes + kTrailer;
        const std::string where = std::to_string(c.type) + " of " + std::to_string(c.bytes.size()) + " bytes";
        const ReadFailure failed = rows.take(message);
        if (!c.expected) {
            EXPECT_TRUE(failed) << where;
            continue;
        }
        ASSERT_FALSE(failed) << where << ": " << *failed;
        const std::optional<Value> cell = into.cell(0, 0);
        ASSERT_TRUE(cell) << where;
        ASSERT_EQ(cell->kind(), c.expected->kind()) << where;
        if (cell->is_float()) {
            const double got = cell->as_float(), want = c.expected->as_float();
            EXPECT_TRUE(std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(want)) << where << ": " << got;
        } else {
            EXPECT_EQ(value_display(*cell), value_display(*c.expected)) << where;
        }
    }
}

}  // namespace
}  // namespace tolvo
