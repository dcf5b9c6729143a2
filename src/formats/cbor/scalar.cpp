#include "formats/cbor/scalar.h"

#include <cmath>
#include <limits>

#include "core/time/instant.h"
#include "core/value/read.h"
#include "core/value/text.h"

namespace tolvo::cbor {

namespace {

// An integer of the range -2^64 ... 2^64-1 as sign and magnitude: a
// negative one is -1 - `n`.
struct Integer {
    bool negative = false;
    std::uint64_t n = 0;
};

constexpr auto kInt64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

Value integer_value(Integer i) {
    if (i.n <= kInt64Max) return Value::make_int(i.negative ? -1 - static_cast<std::int64_t>(i.n) : static_cast<std::int64_t>(i.n));
    if (!i.negative) return Value::make_text(std::to_string(i.n));
    // The magnitude n + 1 reaches 2^64, one past the unsigned range.
    if (i.n == std::numeric_limits<std::uint64_t>::max()) return Value::make_text("-18446744073709551616");
    return Value::make_text("-" + std::to_string(i.n + 1));
}

std::int64_t saturated_seconds(Integer i) {
    if (i.n > kInt64Max) return i.negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return i.negative ? -1 - static_cast<std::int64_t>(i.n) : static_cast<std::int64_t>(i.n);
}

Instant instant_of_float(double f) {
    const double whole = std::floor(f);
    Instant at;
    at.secs = saturating_trunc(whole);
    if (std::isfinite(f)) {
        const double nanos = (f - whole) * 1e9;
        at.nanos = nanos >= 4294967295.0 ? std::numeric_limits<std::uint32_t>::max()
                                          : static_cast<std::uint32_t>(std::max(nanos, 0.0));
    }
    return at;
}

std::string hex_text(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
    return out;
}

Scalar number_scalar(Value value, const TagChain& tags) {
    return Scalar{std::move(value), CborNodeKind::Number, tags};
}

// A bignum's magnitude bytes, leading zeros set aside.
std::string_view significant(std::string_view bytes) {
    const std::size_t first = bytes.find_first_not_of('\0');
    return first == std::string_view::npos ? std::string_view{} : bytes.substr(first);
}

}  // namespace

void TagChain::push(std::uint64_t tag) {
    if (count == 0) outer = tag;
    before_inner = inner;
    inner = tag;
    ++count;
}

void TagChain::pop() {
    --count;
    inner = before_inner;
}

Decoded<Header> through_tags(Reader& reader, Header first, TagChain& tags, std::uint32_t depth) {
    while (first.major == Major::Tag) {
        if (depth + tags.count + 1 > kMaxDepth) return std::unexpected(depth_fault());
        tags.push(first.argument);
        Decoded<Header> next = reader.header();
        if (!next) return next;
        first = *next;
    }
    if (first.is_break()) return std::unexpected(syntax_fault(first.offset));
    return first;
}

Decoded<Scalar> read_scalar(Reader& reader, const TagChain& outer_tags, const Header& h) {
    TagChain tags = outer_tags;
    Scalar s;
    std::optional<Integer> integer;
    switch (h.major) {
        case Major::Unsigned:
        case Major::Negative: integer = Integer{h.major == Major::Negative, h.argument}; break;
        case Major::Bytes: {
            Decoded<std::string> body = reader.string_body(h);
            if (!body) return std::unexpected(std::move(body.error()));
            std::string_view bytes = *body;
            const bool bignum = tags.count > 0 && (tags.inner == 2 || tags.inner == 3) && !h.indefinite &&
                                bytes.size() <= 16;
            if (bignum) {
                bytes = significant(bytes);
                if (bytes.size() <= 8) {
                    Integer i{tags.inner == 3, 0};
                    for (unsigned char c : bytes) i.n = (i.n << 8) | c;
                    tags.pop();
                    integer = i;
                    break;
                }
            }
            s = Scalar{Value::make_text(hex_text(bytes)), CborNodeKind::Bytes, tags};
            break;
        }
        case Major::Text: {
            Decoded<std::string> body = reader.string_body(h);
            if (!body) return std::unexpected(std::move(body.error()));
            if (tags.count > 0 && tags.inner == 0) {
                if (std::optional<Instant> at = parse_iso_instant(*body))
                    return Scalar{Value::make_instant(*at), CborNodeKind::Instant, tags};
            }
            s = Scalar{Value::make_text(std::move(*body)), CborNodeKind::String, tags};
            break;
        }
        case Major::Simple:
            if (h.info == 20 || h.info == 21) {
                s = Scalar{Value::make_bool(h.info == 21), CborNodeKind::Boolean, tags};
            } else if (h.info == 22 || h.info == 23) {
                s = Scalar{Value::null(), CborNodeKind::Null, tags};
            } else {
                const double f = header_float(h);
                if (tags.count > 0 && tags.inner == 1)
                    return Scalar{Value::make_instant(instant_of_float(f)), CborNodeKind::Instant, tags};
                s = number_scalar(Value::make_float(f), tags);
            }
            break;
        case Major::Tag:
        case Major::Array:
        case Major::Map: return std::unexpected(semantic_fault(h.offset, "a scalar item was expected"));
    }
    if (!integer) return s;
    if (tags.count > 0 && tags.inner == 1)
        return Scalar{Value::make_instant(Instant{saturated_seconds(*integer), 0, std::nullopt}), CborNodeKind::Instant,
                      tags};
    return number_scalar(integer_value(*integer), tags);
}

Decoded<std::string> key_text(Reader& reader, const Header& first, std::uint32_t depth) {
    TagChain tags;
    Decoded<Header> h = through_tags(reader, first, tags, depth);
    if (!h) return std::unexpected(std::move(h.error()));
    if (h->is_container()) {
        if (Decoded<void> skipped = reader.skip(*h, depth + tags.count); !skipped)
            return std::unexpected(std::move(skipped.error()));
        return std::string("?");
    }
    Decoded<Scalar> s = read_scalar(reader, tags, *h);
    if (!s) return std::unexpected(std::move(s.error()));
    if (s->tags.count > 0) return std::string("?");
    const Value& v = s->value;
    switch (v.kind()) {
        case ValueKind::Int: return std::to_string(v.as_int());
        case ValueKind::Float: return std::isnan(v.as_float()) ? std::string("NaN") : format_float_plain(v.as_float());
        case ValueKind::Bool: return std::string(v.as_bool() ? "true" : "false");
        case ValueKind::Text: return v.as_text();
        default: return std::string("null");
    }
}

}  // namespace tolvo::cbor
