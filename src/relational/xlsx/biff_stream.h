// The record layer of a legacy binary workbook stream: records with the
// CONTINUE records that carry their overflow, a cursor that reads fields
// across those parts, and the string forms that restart their flag byte at
// each continuation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo::biff {

inline constexpr std::uint16_t kContinue = 0x003C;

// One record and the data of the CONTINUE records right after it.
struct Record {
    std::uint16_t type = 0;
    std::size_t offset = 0;               // of the record's header in the stream
    std::vector<std::string_view> parts;  // parts[0] is the record's own data
};

// Reads the records of a stream one after the other from an offset.
class RecordReader {
public:
    RecordReader(std::string_view stream, std::size_t at) : stream_(stream), at_(at) {}

    // The next record into `out`; false at the end of the stream, and also
    // when a header or a body runs past it (then cut_short() is true).
    bool next(Record& out);
    bool cut_short() const { return cut_; }
    // The offset of the next record's header.
    std::size_t position() const { return at_; }

private:
    std::string_view stream_;
    std::size_t at_;
    bool cut_ = false;
};

// Fields read in order across a record's parts; a field that runs past the
// last part fails the read and leaves the cursor at the end.
class Cursor {
public:
    explicit Cursor(const Record& record) : parts_(record.parts.data()), count_(record.parts.size()) {}
    explicit Cursor(const std::string_view& one) : parts_(&one), count_(1) {}

    bool bytes(std::size_t n, char* out);
    bool skip(std::uint64_t n);
    std::optional<std::uint32_t> u8();
    std::optional<std::uint32_t> u16();
    std::optional<std::uint32_t> u32();
    std::optional<double> f64();

    // `count` characters one or two bytes wide, appended as UTF-16LE code
    // units; where a part ends before them, the next part starts with a
    // flag byte that gives the width of the rest.
    bool characters(std::uint32_t count, bool wide, std::string& utf16le);

private:
    void settle();  // moves past exhausted parts
    const std::string_view* parts_;
    std::size_t count_;
    std::size_t part_ = 0;
    std::size_t at_ = 0;
};

// How a string's character count is stored in front of it.
enum class CountWidth : std::uint8_t { Byte, Word };

// A string of the later (BIFF8) form: its count, a flag byte, then the
// characters; with `extended`, the rich-text runs and extended data the
// flag byte announces, which are passed over. The text is UTF-8.
std::optional<std::string> unicode_string(Cursor& cursor, CountWidth width, bool extended);

// A string of the earlier (BIFF5) form: its count and bytes in the
// workbook's code page, undecoded.
std::optional<std::string> byte_string(Cursor& cursor, CountWidth width);

// A number stored in the 32-bit RK form: a shortened double or a 30-bit
// integer, either one possibly a hundredth of the stored value.
double rk_number(std::uint32_t rk);

}  // namespace tolvo::biff
