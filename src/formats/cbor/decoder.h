// The byte level of CBOR: item headers, string bodies and skipping items,
// over one contiguous buffer. Every declared length is checked against the
// bytes left before anything is read or reserved for it.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tolvo::cbor {

// Nesting of arrays, maps and tags that a document may reach.
inline constexpr std::uint32_t kMaxDepth = 256;

enum class FaultKind : std::uint8_t { Io, Syntax, Semantic, RecursionLimit };

struct CborFault {
    FaultKind kind = FaultKind::Io;
    std::uint64_t offset = 0;
    std::string message;

    // "Io(...)", "Syntax(N)", "Semantic(N, message)" or "RecursionLimitExceeded".
    std::string text() const;
};

template <class T>
using Decoded = std::expected<T, CborFault>;

CborFault end_of_input();
CborFault syntax_fault(std::uint64_t offset);
CborFault semantic_fault(std::uint64_t offset, std::string message);
CborFault depth_fault();

enum class Major : std::uint8_t { Unsigned = 0, Negative = 1, Bytes = 2, Text = 3, Array = 4, Map = 5, Tag = 6, Simple = 7 };

struct Header {
    std::uint64_t offset = 0;  // where the header starts
    Major major = Major::Unsigned;
    std::uint8_t info = 0;       // the additional information of the first byte
    std::uint64_t argument = 0;  // value, length, count, tag number, simple value or float bits
    bool indefinite = false;

    bool is_break() const { return major == Major::Simple && indefinite; }
    bool is_container() const { return major == Major::Array || major == Major::Map; }
};

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    std::uint64_t offset() const { return pos_; }
    std::uint64_t left() const { return bytes_.size() - pos_; }

    // The next header, moving past it; a break is returned like any header.
    Decoded<Header> header();
    // The next header without moving.
    Decoded<Header> peek() const;
    // The whole body of a byte or text string, indefinite chunks joined; a
    // text must be UTF-8.
    Decoded<std::string> string_body(const Header& h);
    // Moves past the item whose header was just read, checking it as fully
    // as reading it would; `depth` counts the levels open around it.
    Decoded<void> skip(const Header& h, std::uint32_t depth);
    // Fails unless `count` more items of at least `each` bytes can follow.
    Decoded<void> check_room(std::uint64_t count, std::uint64_t each) const;

private:
    Decoded<std::string_view> chunk(const Header& h);

    std::string_view bytes_;
    std::uint64_t pos_ = 0;
};

// A half, single or double float from its header's bits.
double header_float(const Header& h);

}  // namespace tolvo::cbor
