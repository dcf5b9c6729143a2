#include "formats/csv/records.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <span>

#include "core/interrupt/interrupt.h"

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
// record's first byte, after `line_feeds` line feeds, bytes from 0.
CsvError unequal_lengths(std::size_t record, std::size_t line_feeds, std::size_t start, std::size_t fields,
                         std::size_t expected) {
    const std::size_t line = 1 + line_feeds;
    return CsvError{CsvError::Kind::Reader,
                    "CSV error: record " + std::to_string(record) + " (line: " + std::to_string(line) +
                        ", byte: " + std::to_string(start) + "): found record with " + std::to_string(fields) +
                        " fields, but the previous record has " + std::to_string(expected) + " fields"};
}

// Reads the text and writes the cells' bytes at `written`, which may be the text's own start:
// what is written never passes what has been read. With `give_back`, the text is a mapping
// whose passed pages go back to the system a few megabytes at a time.
class RecordReader {
public:
    // `in_place`: the cells are written over the text itself.
    RecordReader(std::string_view text, char* written, bool in_place, char delimiter, CsvRecords& out,
                 bool give_back)
        : text_(text), delimiter_(delimiter), stops_(stops_for(delimiter)), out_(out), written_(written),
          in_place_(in_place), given_(give_back ? 0 : text.size()) {}

    // Reads the fields of one record starting at pos_; leaves pos_ at the byte
    // that ended it (a line end, or the end of the text).
    void read_record() {
        while (true) {
            if (pos_ < text_.size() && text_[pos_] == '"') read_quoted();
            copy_plain();
            ends_.push_back(static_cast<std::uint32_t>(cells_size_));
            if (pos_ < text_.size() && text_[pos_] == delimiter_) {
                ++pos_;
                continue;
            }
            return;
        }
    }

    // The ends of the cells of the record read last, from the arena's start.
    std::vector<std::uint32_t>& ends() { return ends_; }

    // Skips the line ends before the next record; false at the end of the text.
    bool next_record() {
        if (pos_ >= given_ + kGiveBackStep) {
            give_back(text_.data() + given_, text_.data() + pos_);
            given_ = pos_;
        }
        for (; pos_ < text_.size() && is_line_end(text_[pos_]); ++pos_)
            if (text_[pos_] == '\n') ++line_feeds_;
        return pos_ < text_.size();
    }

    std::size_t pos() const { return pos_; }
    // The line feeds before `pos()`: the text they stood in has been written over.
    std::size_t line_feeds() const { return line_feeds_; }
    std::size_t cells_size() const { return cells_size_; }

private:
    // The quoted part of a field, unescaped into the arena; stops after the
    // closing quote (or at the end of the text).
    void read_quoted() {
        ++pos_;
        while (true) {
            const void* found = std::memchr(text_.data() + pos_, '"', text_.size() - pos_);
            const std::size_t quote = found ? static_cast<std::size_t>(static_cast<const char*>(found) - text_.data())
                                            : text_.size();
            line_feeds_ += static_cast<std::size_t>(std::count(text_.begin() + pos_, text_.begin() + quote, '\n'));
            put(pos_, quote);
            pos_ = quote;
            if (pos_ == text_.size()) return;
            ++pos_;
            if (pos_ < text_.size() && text_[pos_] == '"') {
                written_[cells_size_++] = '"';
                ++pos_;
                continue;
            }
            return;
        }
    }

    // The unquoted stretch up to the next delimiter or line end.
    void copy_plain() {
        std::size_t end = pos_;
        bool found = false;
        while (!found && end + 8 <= text_.size()) {
            const std::size_t offset = stop_offset(text_.data() + end);
            end += offset;
            found = offset < 8;
        }
        if (!found)
            while (end < text_.size() && !stops_[static_cast<unsigned char>(text_[end])]) ++end;
        put(pos_, end);
        pos_ = end;
    }

    // The text's bytes [from, to) appended to the cells' texts, which may overlap them.
    void put(std::size_t from, std::size_t to) {
        const std::size_t n = to - from;
        char* at = written_ + cells_size_;
        if (!in_place_ && n <= 16 && from + 16 <= text_.size()) {
            // Most cells are short: two words copied whole cost less than a call. An arena of
            // its own is as large as the text and never ahead of it, so it has room for them.
            std::uint64_t words[2];
            std::memcpy(words, text_.data() + from, sizeof words);
            std::memcpy(at, words, sizeof words);
        } else {
            std::memmove(at, text_.data() + from, n);
        }
        cells_size_ += n;
    }

    // How many of the eight bytes at `at` come before the first delimiter or
    // line end among them (8 when none is), tested a word at a time.
    std::size_t stop_offset(const char* at) const {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        // The first byte in the text is the word's lowest.
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        const std::uint64_t marks =
            byte_marks(word, delimiter_word_) | byte_marks(word, kCrWord) | byte_marks(word, kLfWord);
        return marks == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    }

    static constexpr std::size_t kGiveBackStep = std::size_t{4} << 20;
    static constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    static constexpr std::uint64_t kCrWord = kOnes * '\r';
    static constexpr std::uint64_t kLfWord = kOnes * '\n';

    // The top bit of each byte of `word` equal to the pattern's bytes. A byte
    // above a marked one may be marked falsely, so the lowest mark is exact.
    static std::uint64_t byte_marks(std::uint64_t word, std::uint64_t pattern) {
        const std::uint64_t x = word ^ pattern;
        return (x - kOnes) & ~x & (kOnes << 7);
    }

    std::string_view text_;
    char delimiter_;
    std::uint64_t delimiter_word_ = kOnes * static_cast<unsigned char>(delimiter_);
    StopTable stops_;
    CsvRecords& out_;
    char* written_;
    bool in_place_;
    std::size_t cells_size_ = 0;
    std::size_t pos_ = 0;
    std::size_t line_feeds_ = 0;
    std::size_t given_;  // the text before it is given back; all of it when nothing is
    std::vector<std::uint32_t> ends_;
};

// Files the ends of one record's cells, read with the record's field count checked.
void file_record(CsvRecords& out, std::span<const std::uint32_t> ends) {
    const std::uint32_t start = out.record_ends.empty() ? 0 : out.record_ends.back();
    const std::span<const std::uint32_t> inner = ends.first(ends.size() - 1);
    if (ends.back() - start < CsvRecords::kWide) {
        for (std::uint32_t end : inner) out.cell_ends.push_back(static_cast<std::uint8_t>(end - start));
    } else {
        for (std::size_t i = 0; i < inner.size(); ++i) out.cell_ends.push_back(CsvRecords::kWide);
        out.wide_records.push_back(static_cast<std::uint32_t>(out.record_ends.size()));
        out.wide_ends.append(inner.data(), inner.size());
    }
    out.record_ends.push_back(ends.back());
}

// Reads every record into `out` with the reader, checking each record's field count.
std::expected<void, CsvError> read_records(RecordReader& reader, CsvRecords& out) {
    InterruptTicker ticker;
    for (std::size_t record = 0; reader.next_record(); ++record) {
        if (ticker.tick()) return std::unexpected(CsvError{CsvError::Kind::Reader, kInterruptedText});
        const std::size_t start = reader.pos();
        const std::size_t line_feeds = reader.line_feeds();
        reader.ends().clear();
        reader.read_record();
        const std::size_t fields = reader.ends().size();
        if (record == 0) out.columns = fields;
        else if (fields != out.columns)
            return std::unexpected(unequal_lengths(record, line_feeds, start, fields, out.columns));
        file_record(out, reader.ends());
    }
    return {};
}

}  // namespace

std::uint32_t CsvRecords::wide_end(std::size_t record, std::size_t column) const {
    const auto wide = std::lower_bound(wide_records.begin(), wide_records.end(), static_cast<std::uint32_t>(record));
    return wide_ends[static_cast<std::size_t>(wide - wide_records.begin()) * (columns - 1) + column];
}

std::expected<CsvRecords, CsvError> read_csv_records(std::string_view text, char delimiter, SourceBytes* owner) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(CsvError{CsvError::Kind::Reader, "CSV error: the table is larger than 4 GiB"});
    CsvRecords out;
    const auto holds = [&](std::string_view bytes) {
        return text.data() >= bytes.data() && text.data() + text.size() <= bytes.data() + bytes.size();
    };
    std::string* held = owner ? owner->owner() : nullptr;
    std::expected<void, CsvError> read;
    if (held && holds(*held)) {
        const std::size_t offset = static_cast<std::size_t>(text.data() - held->data());
        out.arena = std::move(*held);
        RecordReader reader(std::string_view(out.arena).substr(offset, text.size()), out.arena.data(), true,
                            delimiter, out, false);
        read = read_records(reader, out);
        out.arena.resize(reader.cells_size());
    } else {
        const bool give = owner && owner->mapped() && holds(owner->view());
        // The cells never need more room than the text: the arena is written, never cleared first.
        out.arena.resize_and_overwrite(text.size(), [&](char* arena, std::size_t) {
            RecordReader reader(text, arena, false, delimiter, out, give);
            read = read_records(reader, out);
            return reader.cells_size();
        });
    }
    if (!read) return std::unexpected(std::move(read.error()));
    return out;
}

}  // namespace tolvo
