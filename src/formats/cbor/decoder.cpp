#include "formats/cbor/decoder.h"

#include <bit>
#include <cmath>

#include "core/encoding/decoders.h"

namespace tolvo::cbor {

std::string CborFault::text() const {
    switch (kind) {
        case FaultKind::Io: return "Io(" + message + ")";
        case FaultKind::Syntax: return "Syntax(" + std::to_string(offset) + ")";
        case FaultKind::Semantic: return "Semantic(" + std::to_string(offset) + ", " + message + ")";
        case FaultKind::RecursionLimit: return "RecursionLimitExceeded";
    }
    return {};
}

CborFault end_of_input() { return CborFault{FaultKind::Io, 0, "end of input inside an item"}; }
CborFault syntax_fault(std::uint64_t offset) { return CborFault{FaultKind::Syntax, offset, {}}; }
CborFault semantic_fault(std::uint64_t offset, std::string message) {
    return CborFault{FaultKind::Semantic, offset, std::move(message)};
}
CborFault depth_fault() { return CborFault{FaultKind::RecursionLimit, 0, {}}; }

Decoded<Header> Reader::peek() const {
    Reader copy = *this;
    return copy.header();
}

Decoded<Header> Reader::header() {
    if (pos_ >= bytes_.size()) return std::unexpected(end_of_input());
    Header h;
    h.offset = pos_;
    const auto first = static_cast<std::uint8_t>(bytes_[pos_++]);
    h.major = static_cast<Major>(first >> 5);
    h.info = first & 0x1F;
    if (h.info < 24) {
        h.argument = h.info;
    } else if (h.info <= 27) {
        const std::uint64_t width = std::uint64_t{1} << (h.info - 24);
        if (left() < width) return std::unexpected(end_of_input());
        for (std::uint64_t i = 0; i < width; ++i)
            h.argument = (h.argument << 8) | static_cast<std::uint8_t>(bytes_[pos_++]);
    } else if (h.info <= 30) {
        return std::unexpected(syntax_fault(h.offset));
    } else {
        if (h.major == Major::Unsigned || h.major == Major::Negative || h.major == Major::Tag)
            return std::unexpected(syntax_fault(h.offset));
        h.indefinite = true;
    }
    if (h.major != Major::Simple || h.indefinite) return h;
    // A one-byte simple value below 32 has a shorter form and is malformed.
    if (h.info == 24 && h.argument < 32) return std::unexpected(syntax_fault(h.offset));
    const bool known = (h.info >= 20 && h.info <= 23) || (h.info >= 25 && h.info <= 27);
    if (!known) {
        return std::unexpected(
            semantic_fault(h.offset, "unsupported simple value " + std::to_string(h.argument)));
    }
    return h;
}

Decoded<void> Reader::check_room(std::uint64_t count, std::uint64_t each) const {
    if (count > left() / each) return std::unexpected(end_of_input());
    return {};
}

Decoded<std::string_view> Reader::chunk(const Header& h) {
    if (h.argument > left()) return std::unexpected(end_of_input());
    const std::string_view body = bytes_.substr(pos_, h.argument);
    pos_ += h.argument;
    if (h.major == Major::Text && encoding_detail::valid_utf8_prefix(body) != body.size())
        return std::unexpected(semantic_fault(h.offset, "invalid UTF-8 in a text string"));
    return body;
}

Decoded<std::string> Reader::string_body(const Header& h) {
    if (!h.indefinite) {
        Decoded<std::string_view> body = chunk(h);
        if (!body) return std::unexpected(std::move(body.error()));
        return std::string(*body);
    }
    std::string joined;
    for (;;) {
        Decoded<Header> part = header();
        if (!part) return std::unexpected(std::move(part.error()));
        if (part->is_break()) return joined;
        if (part->major != h.major || part->indefinite) return std::unexpected(syntax_fault(part->offset));
        Decoded<std::string_view> body = chunk(*part);
        if (!body) return std::unexpected(std::move(body.error()));
        joined.append(*body);
    }
}

Decoded<void> Reader::skip(const Header& h, std::uint32_t depth) {
    switch (h.major) {
        case Major::Unsigned:
        case Major::Negative: return {};
        case Major::Bytes:
        case Major::Text: {
            Decoded<std::string> body = string_body(h);
            if (!body) return std::unexpected(std::move(body.error()));
            return {};
        }
        case Major::Simple:
            if (h.indefinite) return std::unexpected(syntax_fault(h.offset));
            return {};
        case Major::Tag:
        case Major::Array:
        case Major::Map: break;
    }
    if (depth + 1 > kMaxDepth) return std::unexpected(depth_fault());
    if (h.major == Major::Tag) {
        Decoded<Header> inner = header();
        if (!inner) return std::unexpected(std::move(inner.error()));
        return skip(*inner, depth + 1);
    }
    const std::uint64_t per_entry = h.major == Major::Map ? 2 : 1;
    if (!h.indefinite) {
        if (Decoded<void> room = check_room(h.argument, per_entry); !room) return room;
    }
    for (std::uint64_t i = 0; h.indefinite || i < h.argument * per_entry; ++i) {
        Decoded<Header> item = header();
        if (!item) return std::unexpected(std::move(item.error()));
        if (item->is_break()) {
            // A break ends an indefinite container, and only between entries.
            if (h.indefinite && i % per_entry == 0) return {};
            return std::unexpected(syntax_fault(item->offset));
        }
        if (Decoded<void> done = skip(*item, depth + 1); !done) return done;
    }
    return {};
}

double header_float(const Header& h) {
    if (h.info == 27) return std::bit_cast<double>(h.argument);
    if (h.info == 26) return std::bit_cast<float>(static_cast<std::uint32_t>(h.argument));
    const auto half = static_cast<std::uint32_t>(h.argument);
    const std::uint32_t exponent = (half >> 10) & 0x1F;
    const double mantissa = half & 0x3FF;
    double magnitude;
    if (exponent == 0) magnitude = std::ldexp(mantissa, -24);
    else if (exponent == 31) magnitude = mantissa == 0 ? INFINITY : NAN;
    else magnitude = std::ldexp(mantissa + 1024, static_cast<int>(exponent) - 25);
    return (half & 0x8000) ? -magnitude : magnitude;
}

}  // namespace tolvo::cbor
