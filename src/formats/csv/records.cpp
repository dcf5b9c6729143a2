#include "formats/csv/records.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace tolvo {

namespace {

// Bytes that end an unquoted stretch of a field.
using StopTable = std::array<bool, 256>;

StopTable stops_for(char delimiter) {
    StopTable stops{};
    stops['\r'] = stops['\n'] = true;
    stops[static_cast<unsigned char>(delimiter)] = true;
    return stops;
}

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// Record numbers count the header as record 0; lines count from 1 at the
// record's first byte, bytes from 0.
CsvError unequal_lengths(std::string_view text, std::size_t record, std::size_t start, std::size_t fields,
                         std::size_t expected) {
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(start), '\n');
    return CsvError{CsvError::Kind::Reader,
                    "CSV error: record " + std::to_string(record) + " (line: " + std::to_string(line) +
                        ", byte: " + std::to_string(start) + "): found record with " + std::to_string(fields) +
                        " fields, but the previous record has " + std::to_string(expected) + " fields"};
}

class RecordReader {
public:
    RecordReader(std::string_view text, char delimiter, CsvRecords& out)
        : text_(text), delimiter_(delimiter), stops_(stops_for(delimiter)), out_(out) {}

    // Reads the fields of one record starting at pos_; leaves pos_ at the byte
    // that ended it (a line end, or the end of the text).
    void read_record() {
        while (true) {
            if (pos_ < text_.size() && text_[pos_] == '"') read_quoted();
            copy_plain();
            out_.ends.push_back(static_cast<std::uint32_t>(out_.arena.size()));
            if (pos_ < text_.size() && text_[pos_] == delimiter_) {
                ++pos_;
                continue;
            }
            return;
        }
    }

    // Skips the line ends before the next record; false at the end of the text.
    bool next_record() {
        while (pos_ < text_.size() && is_line_end(text_[pos_])) ++pos_;
        return pos_ < text_.size();
    }

    std::size_t pos() const { return pos_; }

private:
    // The quoted part of a field, unescaped into the arena; stops after the
    // closing quote (or at the end of the text).
    void read_quoted() {
        ++pos_;
        while (true) {
            const void* found = std::memchr(text_.data() + pos_, '"', text_.size() - pos_);
            const std::size_t quote = found ? static_cast<std::size_t>(static_cast<const char*>(found) - text_.data())
                                            : text_.size();
            put(pos_, quote);
            pos_ = quote;
            if (pos_ == text_.size()) return;
            ++pos_;
            if (pos_ < text_.size() && text_[pos_] == '"') {
                out_.arena.push_back('"');
                ++pos_;
                continue;
            }
            return;
        }
    }

    // The unquoted stretch up to the next delimiter or line end.
    void copy_plain() {
        std::size_t end = pos_;
        while (end + 8 <= text_.size() && !word_has_stop(text_.data() + end)) end += 8;
        while (end < text_.size() && !stops_[static_cast<unsigned char>(text_[end])]) ++end;
        put(pos_, end);
        pos_ = end;
    }

    // The text's bytes [from, to) appended to the cells' texts.
    void put(std::size_t from, std::size_t to) { out_.arena.append(text_.data() + from, to - from); }

    // Whether any of the eight bytes at `at` is a delimiter or a line end,
    // tested a word at a time.
    bool word_has_stop(const char* at) const {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        return has_byte(word, delimiter_word_) || has_byte(word, kCrWord) || has_byte(word, kLfWord);
    }

    static constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    static constexpr std::uint64_t kCrWord = kOnes * '\r';
    static constexpr std::uint64_t kLfWord = kOnes * '\n';

    static bool has_byte(std::uint64_t word, std::uint64_t pattern) {
        const std::uint64_t x = word ^ pattern;
        return ((x - kOnes) & ~x & (kOnes << 7)) != 0;
    }

    std::string_view text_;
    char delimiter_;
    std::uint64_t delimiter_word_ = kOnes * static_cast<unsigned char>(delimiter_);
    StopTable stops_;
    CsvRecords& out_;
    std::size_t pos_ = 0;
};

}  // namespace

std::expected<CsvRecords, CsvError> read_csv_records(std::string_view text, char delimiter) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(CsvError{CsvError::Kind::Reader, "CSV error: the table is larger than 4 GiB"});
    CsvRecords out;
    // Room for the whole text, of which only the cells' bytes are ever
    // written, so the rest of it costs no memory.
    out.arena.reserve_hint(text.size());
    RecordReader reader(text, delimiter, out);
    for (std::size_t record = 0; reader.next_record(); ++record) {
        const std::size_t start = reader.pos();
        const std::size_t first = out.ends.size();
        reader.read_record();
        const std::size_t fields = out.ends.size() - first;
        if (record == 0) out.columns = fields;
        else if (fields != out.columns)
            return std::unexpected(unequal_lengths(text, record, start, fields, out.columns));
    }
    return out;
}

}  // namespace tolvo
