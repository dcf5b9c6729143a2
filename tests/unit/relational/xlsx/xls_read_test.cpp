// The legacy workbook reader over hand-built workbook streams: records and
// their continuations, the number forms, dates, formulas' cached results,
// and damaged or hostile streams.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>

#include "relational/xlsx/biff_stream.h"
#include "relational/xlsx/workbook.h"
#include "support/compound_file.h"

namespace tolvo {
namespace {

std::string u16(std::uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string u32(std::uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); }
std::string f64(double x) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    return u32(static_cast<std::uint32_t>(bits)) + u32(static_cast<std::uint32_t>(bits >> 32));
}

std::string record(std::uint16_t type, const std::string& data) { return u16(type) + u16(data.size()) + data; }
std::string bof(std::uint16_t kind, std::uint16_t version = 0x0600) {
    return record(0x0809, u16(version) + u16(kind) + std::string(12, '\0'));
}
std::string eof() { return record(0x000A, ""); }
std::string cell(std::uint32_t row, std::uint32_t column, std::uint32_t xf = 0) { return u16(row) + u16(column) + u16(xf); }
// A BIFF8 string with a 16-bit count, its characters one byte wide.
std::string narrow(const std::string& text) { return u16(text.size()) + std::string(1, '\0') + text; }
std::string number(std::uint32_t row, std::uint32_t column, double x, std::uint32_t xf = 0) {
    return record(0x0203, cell(row, column, xf) + f64(x));
}
std::string label(std::uint32_t row, std::uint32_t column, const std::string& text) {
    return record(0x0204, cell(row, column) + narrow(text));
}
std::string xf(std::uint32_t format) { return record(0x00E0, u16(0) + u16(format) + std::string(16, '\0')); }
std::string format(std::uint32_t id, const std::string& code) { return record(0x041E, u16(id) + narrow(code)); }

struct Sheet {
    std::string name;
    std::string body;  // the records between its BOF and EOF
    std::uint32_t type = 0;
};

// A workbook stream: the globals (BOF, `globals`, a BOUNDSHEET a sheet,
// EOF) and the sheets after them; `offsets` replaces the sheets' offsets.
std::string stream(const std::string& globals, const std::vector<Sheet>& sheets,
                   const std::vector<std::uint32_t>& offsets = {}, std::uint16_t version = 0x0600,
                   std::vector<std::uint32_t>* placed = nullptr) {
    auto boundsheet = [&](const Sheet& s, std::uint32_t at) {
        const std::string name = version == 0x0600 ? std::string(1, static_cast<char>(s.name.size())) + '\0' + s.name
                                                   : std::string(1, static_cast<char>(s.name.size())) + s.name;
        return record(0x0085, u32(at) + std::string(1, '\0') + std::string(1, static_cast<char>(s.type)) + name);
    };
    std::string head = bof(0x0005, version) + globals;
    std::size_t size = head.size() + eof().size();
    for (const Sheet& s : sheets) size += boundsheet(s, 0).size();
    std::string bodies;
    std::vector<std::uint32_t> at;
    for (const Sheet& s : sheets) {
        at.push_back(static_cast<std::uint32_t>(size + bodies.size()));
        bodies += bof(0x0010, version) + s.body + eof();
    }
    if (placed != nullptr) *placed = at;
    for (std::size_t i = 0; i < sheets.size(); ++i) head += boundsheet(sheets[i], i < offsets.size() ? offsets[i] : at[i]);
    return head + eof() + bodies;
}

std::string file_of(const std::string& workbook, const std::string& name = "Workbook") {
    return test::compound({{name, 2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, workbook}}, 1);
}

// The cells of a sheet as "row,column:kind=value" words.
std::string describe(const WorkbookSheet& sheet) {
    std::string out;
    for (const SheetCell& c : sheet.cells) {
        if (!out.empty()) out += ' ';
        out += std::to_string(c.row) + "," + std::to_string(c.column) + ":";
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.15g", c.number);
        switch (c.kind) {
        case SheetCellKind::Empty: out += "empty"; break;
        case SheetCellKind::Number: out += "n=" + std::string(buffer); break;
        case SheetCellKind::Serial: out += "d=" + std::string(buffer); break;
        case SheetCellKind::Elapsed: out += "span=" + std::string(buffer); break;
        case SheetCellKind::Bool: out += c.number != 0 ? "true" : "false"; break;
        case SheetCellKind::Text: out += "t=" + c.text; break;
        case SheetCellKind::IsoText: out += "iso=" + c.text; break;
        case SheetCellKind::Error: out += "e=" + c.text; break;
        }
    }
    return out;
}

std::vector<WorkbookSheet> read_ok(const std::string& bytes) {
    auto read = read_xls_bytes(bytes);
    EXPECT_TRUE(read) << read.error();
    return read ? std::move(*read) : std::vector<WorkbookSheet>{};
}

std::string one_sheet(const std::string& globals, const std::string& body) {
    auto sheets = read_ok(file_of(stream(globals, {{"S", body}})));
    return sheets.size() == 1 ? describe(sheets[0]) : "no sheet";
}

TEST(XlsRead, SheetsInOrderWithTheirValueRecords) {
    const std::string sst = record(0x00FC, u32(2) + u32(2) + narrow("alpha") + narrow("beta"));
    const std::string body =
        record(0x00FD, cell(0, 0) + u32(1)) +  // LABELSST
        number(0, 1, 2.5) + label(0, 2, "plain") +
        record(0x00D6, cell(0, 3) + narrow("rich") + u16(1) + u32(0)) +  // RSTRING and its run
        record(0x0201, cell(1, 0)) +                                     // BLANK: no value
        record(0x00BE, u16(1) + u16(1) + u16(0) + u16(0) + u16(2)) +     // MULBLANK
        record(0x0205, cell(1, 1) + std::string("\x01\x00", 2)) +        // BOOLERR true
        record(0x0205, cell(1, 2) + std::string("\x00\x00", 2));         // BOOLERR false
    auto sheets = read_ok(file_of(stream(sst, {{"First", body}, {"Second", number(3, 4, 7)}, {"Chart", "", 2}})));
    ASSERT_EQ(sheets.size(), 2U);  // a chart sheet is no table
    EXPECT_EQ(sheets[0].name, "First");
    EXPECT_EQ(describe(sheets[0]), "0,0:t=beta 0,1:n=2.5 0,2:t=plain 0,3:t=rich 1,1:true 1,2:false");
    EXPECT_EQ(sheets[1].name, "Second");
    EXPECT_EQ(describe(sheets[1]), "3,4:n=7");
}

struct RkCase {
    std::uint32_t rk;
    double expected;
};

class RkForms : public ::testing::TestWithParam<RkCase> {};

TEST_P(RkForms, DecodeAsTheFlagsSay) {
    EXPECT_EQ(biff::rk_number(GetParam().rk), GetParam().expected);
    // the same number through an RK record
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", GetParam().expected);
    EXPECT_EQ(one_sheet("", record(0x027E, cell(2, 3) + u32(GetParam().rk))), "2,3:n=" + std::string(buffer));
}

INSTANTIATE_TEST_SUITE_P(XlsRead, RkForms,
                         ::testing::Values(RkCase{(5U << 2) | 2, 5},                         // integer
                                           RkCase{(1234U << 2) | 3, 12.34},                  // integer, hundredths
                                           RkCase{(static_cast<std::uint32_t>(-7) << 2) | 2, -7},  // negative
                                           RkCase{0x3FF80000, 1.5},                         // the double's high bits
                                           RkCase{0x3FF80000 | 1, 0.015},                   // those, hundredths
                                           RkCase{0xC0240000, -10}));

TEST(XlsRead, MulRkSpansFromItsFirstColumnByItsPairs) {
    // three pairs; the closing column field claims 200 and is not believed
    const std::string mulrk = record(0x00BD, u16(4) + u16(2) + u16(0) + u32((1U << 2) | 2) + u16(0) +
                                                 u32(0x3FF80000) + u16(0) + u32((250U << 2) | 3) + u16(200));
    EXPECT_EQ(one_sheet("", mulrk), "4,2:n=1 4,3:n=1.5 4,4:n=2.5");
    // a span past the last column is refused
    const std::string wide = record(0x00BD, u16(0) + u16(255) + u16(0) + u32(6) + u16(0) + u32(6) + u16(256));
    auto read = read_xls_bytes(file_of(stream("", {{"S", wide}})));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "sheet 'S': the cell at row 0, column 256 is outside the sheet");
}

TEST(XlsRead, FormulasGiveTheirCachedResults) {
    auto formula = [](std::uint32_t column, const std::string& result) {
        return record(0x0006, cell(0, column) + result + u16(0) + u32(0) + u16(3) + std::string("\x1E\x01\x00", 3));
    };
    auto special = [](std::uint8_t kind, std::uint8_t value) {
        return std::string{static_cast<char>(kind), 0, static_cast<char>(value), 0, 0, 0, '\xFF', '\xFF'};
    };
    const std::string body = formula(0, f64(42.5)) + formula(1, special(0, 0)) +
                             record(0x04BC, std::string(10, '\0')) +  // a shared formula between them
                             record(0x0207, narrow("from STRING")) + formula(2, special(1, 1)) +
                             formula(3, special(2, 0x07)) + formula(4, special(3, 0)) +
                             formula(5, special(0, 0)) + number(1, 0, 9) +  // its STRING never comes
                             record(0x0207, narrow("stray"));
    EXPECT_EQ(one_sheet("", body), "0,0:n=42.5 0,1:t=from STRING 0,2:true 0,3:e=#DIV/0! 0,4:t= 1,0:n=9");
}

struct ErrorCase {
    std::uint8_t code;
    const char* text;
};

class ErrorCodes : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorCodes, BecomeTheirTexts) {
    const std::string body = record(0x0205, cell(0, 0) + std::string{static_cast<char>(GetParam().code), 1});
    EXPECT_EQ(one_sheet("", body), std::string(GetParam().text).empty() ? "" : "0,0:e=" + std::string(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(XlsRead, ErrorCodes,
                         ::testing::Values(ErrorCase{0x00, "#NULL!"}, ErrorCase{0x07, "#DIV/0!"},
                                           ErrorCase{0x0F, "#VALUE!"}, ErrorCase{0x17, "#REF!"},
                                           ErrorCase{0x1D, "#NAME?"}, ErrorCase{0x24, "#NUM!"},
                                           ErrorCase{0x2A, "#N/A"}, ErrorCase{0x99, ""}));

TEST(XlsRead, SharedStringsAcrossContinueRecords) {
    // "abc" one byte wide, then "d\u00e9\u20ac" two bytes wide behind the CONTINUE's flag byte
    const std::string first = u16(6) + std::string(1, '\0') + "abc";
    const std::string wide_rest = std::string(1, '\x01') + std::string("d\0\xE9\0\xAC\x20", 6);
    // a rich string with an extended block: the characters are split wide to
    // narrow, then its runs and extended data go on across the next CONTINUE
    const std::string rich = u16(4) + std::string(1, '\x0D') + u16(2) + u32(5) + std::string("x\0y\0", 4);
    const std::string narrow_rest = std::string(1, '\0') + "zw" + u32(0x11111111) + u32(0x22222222).substr(0, 2);
    const std::string runs_rest = u32(0x22222222).substr(2) + "EXTRA";
    // the next string's header ends one CONTINUE, its characters start the next behind a flag
    const std::string header_only = u16(2) + std::string(1, '\0');
    const std::string chars_after = std::string(1, '\0') + "ok";
    const std::string sst = record(0x00FC, u32(4) + u32(4) + first) + record(0x003C, wide_rest + rich) +
                            record(0x003C, narrow_rest) + record(0x003C, runs_rest + header_only) +
                            record(0x003C, chars_after);
    std::string body;
    for (std::uint32_t i = 0; i < 3; ++i) body += record(0x00FD, cell(i, 0) + u32(i));
    // the record announces four strings; three are there
    EXPECT_EQ(one_sheet(sst, body), "0,0:t=abcd\u00e9\u20ac 1,0:t=xyzw 2,0:t=ok");
}

TEST(XlsRead, SharedStringIndexPastTheTableFails) {
    const std::string sst = record(0x00FC, u32(1) + u32(1) + narrow("only"));
    auto read = read_xls_bytes(file_of(stream(sst, {{"S", record(0x00FD, cell(0, 0) + u32(1))}})));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "sheet 'S': shared string 1 does not exist");
}

struct DateCase {
    const char* what;
    std::string globals;
    std::uint32_t xf;
    std::string expected;
};

class DateFormats : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateFormats, NumbersWhoseStyleShowsADateAreSerials) {
    EXPECT_EQ(one_sheet(GetParam().globals, number(0, 0, 30.25, GetParam().xf)), GetParam().expected)
        << GetParam().what;
}

// XF 0 general, 1 a built-in date, 2 a custom date, 3 a custom number, 4 a
// built-in date id that the workbook redefines as a number
const std::string kStyles = xf(0) + xf(14) + format(164, "yyyy\\-mm\\-dd") + xf(164) + format(165, "0.00\"d\"") +
                            xf(165) + format(22, "0.0") + xf(22);

INSTANTIATE_TEST_SUITE_P(
    XlsRead, DateFormats,
    ::testing::Values(DateCase{"general", kStyles, 0, "0,0:n=30.25"},
                      DateCase{"a built-in date format; 1900 serials before March gain a day", kStyles, 1,
                               "0,0:d=31.25"},
                      DateCase{"a custom date format", kStyles, 2, "0,0:d=31.25"},
                      DateCase{"a letter d only in quotes", kStyles, 3, "0,0:n=30.25"},
                      DateCase{"a built-in id redefined as a plain number", kStyles, 4, "0,0:n=30.25"},
                      DateCase{"a style past the XF table", kStyles, 40, "0,0:n=30.25"},
                      DateCase{"the 1904 date system", record(0x0022, u16(1)) + kStyles, 1, "0,0:d=1492.25"}));

TEST(XlsRead, LegacyStreamsDecodeTheirCodePage) {
    // BIFF5 in a Book stream: 8-bit names and texts in windows-1251
    const std::string globals = record(0x0042, u16(1251)) + record(0x041E, u16(164) + "\x0Ayyyy-mm-dd") + xf(164);
    const std::string body = record(0x0204, cell(0, 0) + u16(3) + "\xEC\xE8\xF0") + number(0, 1, 100, 0);
    auto sheets = read_ok(file_of(stream(globals, {{"\xCB\xE8\xF1\xF2", body}}, {}, 0x0500), "Book"));
    ASSERT_EQ(sheets.size(), 1U);
    EXPECT_EQ(sheets[0].name, "\u041b\u0438\u0441\u0442");
    EXPECT_EQ(describe(sheets[0]), "0,0:t=\u043c\u0438\u0440 0,1:d=100");
}

TEST(XlsRead, SheetOffsetsThatLeadNowhereMakeUnreadableSheets) {
    const std::vector<Sheet> sheets{{"Good", number(0, 0, 1)}, {"Past", number(0, 0, 2)}, {"Again", ""},
                                    {"Globals", ""}};
    std::vector<std::uint32_t> placed;
    stream("", sheets, {}, 0x0600, &placed);
    const std::uint32_t good = placed.at(0);
    // Past: beyond the stream; Again: the same sheet as Good; Globals: the globals' own BOF
    auto read = read_ok(file_of(stream("", sheets, {good, 0x7FFFFFF0, good, 0})));
    ASSERT_EQ(read.size(), 4U);
    EXPECT_TRUE(read[0].readable);
    EXPECT_EQ(describe(read[0]), "0,0:n=1");
    EXPECT_FALSE(read[1].readable);
    EXPECT_FALSE(read[2].readable);
    EXPECT_FALSE(read[3].readable);
}

TEST(XlsRead, EmbeddedSubstreamsAreNotTheSheetsCells) {
    const std::string chart = bof(0x0020) + number(5, 5, 5) + eof();
    EXPECT_EQ(one_sheet("", number(0, 0, 1) + chart + number(1, 0, 2)), "0,0:n=1 1,0:n=2");
}

struct Damage {
    const char* what;
    std::string bytes;
    std::string message;
};

class DamagedWorkbooks : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedWorkbooks, FailWithTheirReason) {
    auto read = read_xls_bytes(GetParam().bytes);
    ASSERT_FALSE(read) << GetParam().what;
    EXPECT_EQ(read.error(), GetParam().message) << GetParam().what;
}

std::string cut_globals() {
    std::string s = stream(record(0x00FC, u32(1) + u32(1) + narrow("abc")), {});
    return s.substr(0, s.size() - 8);
}

INSTANTIATE_TEST_SUITE_P(
    XlsRead, DamagedWorkbooks,
    ::testing::Values(
        Damage{"not a compound file", "plain text, not a workbook at all", "not a readable xls workbook: no compound-file signature"},
        Damage{"no workbook stream", file_of(stream("", {}), "Other"), "not a readable xls workbook: it has no Workbook stream"},
        Damage{"encrypted", file_of(stream(record(0x002F, u16(1) + std::string(52, '\0')), {{"S", ""}})),
               "the workbook is protected by a password"},
        Damage{"no BOF first", file_of(eof() + stream("", {})),
               "not a readable xls workbook: the workbook stream does not start with a BOF record"},
        Damage{"a worksheet first", file_of(bof(0x0010) + eof()),
               "not a readable xls workbook: the workbook stream does not start with the workbook globals"},
        Damage{"BIFF4 version", file_of(stream("", {}, {}, 0x0400)),
               "not a readable xls workbook: BIFF version 0x0400 is not read; only BIFF5 and BIFF8 workbooks are"},
        Damage{"a globals record cut short", file_of(cut_globals()),
               "not a readable xls workbook: a record runs past the end of the workbook stream"},
        Damage{"globals without EOF", file_of(bof(0x0005) + xf(0)),
               "not a readable xls workbook: the workbook globals end without their EOF record"},
        Damage{"a shared string cut short", file_of(stream(record(0x00FC, u32(1) + u32(1) + u16(9) + std::string(1, '\0') + "abc"), {})),
               "not a readable xls workbook: shared string 0 is cut short"},
        Damage{"a wide string split inside a character",
               file_of(stream(record(0x00FC, u32(1) + u32(1) + u16(2) + std::string("\x01" "a", 2)) +
                                  record(0x003C, std::string(1, '\x01') + "b"), {})),
               "not a readable xls workbook: shared string 0 is cut short"},
        Damage{"a BOUNDSHEET cut short", file_of(bof(0x0005) + record(0x0085, u32(0)) + eof()),
               "not a readable xls workbook: a BOUNDSHEET record is cut short"},
        Damage{"a NUMBER cut short", file_of(stream("", {{"S", record(0x0203, cell(0, 0) + "\x01\x02")}})),
               "sheet 'S': a NUMBER record is cut short at offset 57"},
        Damage{"a LABEL cut short", file_of(stream("", {{"S", record(0x0204, cell(0, 0) + u16(40) + std::string(1, '\0') + "x")}})),
               "sheet 'S': a LABEL record is cut short at offset 57"},
        Damage{"a sheet record past the end", file_of(stream("", {{"S", number(0, 0, 1)}}).substr(0, 70)),
               "sheet 'S': a record runs past the end of the workbook stream"},
        Damage{"used ranges too large together",
               file_of(stream("", {{"A", number(0, 0, 1) + number(65535, 255, 1)},
                                   {"B", number(0, 0, 1) + number(65535, 255, 1)},
                                   {"C", number(0, 0, 1) + number(65535, 255, 1)}})),
               "sheet 'C': the used ranges of the sheets up to it exceed 50000000 cells"},
        Damage{"a column past the sheet", file_of(stream("", {{"S", number(4464, 256, 1)}})),
               "sheet 'S': the cell at row 4464, column 256 is outside the sheet"}));

TEST(XlsRead, FilesAreReadAsTheirBytes) {
    EXPECT_EQ(read_xls_file("/nonexistent/book.xls").error(), "the file cannot be opened");
    const std::string path = ::testing::TempDir() + "/xls_read_test.xls";
    const std::string bytes = file_of(stream("", {{"S", number(1, 1, 3.5) + label(2, 2, "z")}}));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    auto read = read_xls_file(path);
    std::remove(path.c_str());
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->size(), 1U);
    EXPECT_EQ(describe((*read)[0]), "1,1:n=3.5 2,2:t=z");
}

}  // namespace
}  // namespace tolvo
