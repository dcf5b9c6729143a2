#include "formats/json/reader.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/interrupt/interrupt.h"
#include "core/text/white_space.h"
#include "core/value/exact_decimal.h"
#include "formats/json/builder.h"
#include "core/text/utf8.h"

namespace tolvo::json {

std::string JsonError::text() const {
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

JsonError error_at_offset(std::string message, std::string_view text, std::size_t offset) {
    std::uint64_t lines = 0;
    std::size_t line_start = 0;
    count_line_ends(text.substr(0, offset), lines, line_start);
    return JsonError{std::move(message), 1 + lines, static_cast<std::uint64_t>(offset - line_start + 1)};
}

bool count_line_ends(std::string_view text, std::uint64_t& lines, std::size_t& line_start) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* q = begin;
    const char* last = nullptr;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a plain count runs at a fraction of the speed here.
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - q >= 16; q += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)));
        if (ends == 0) continue;
        last = q + (31 - std::countl_zero(ends));
        lines += static_cast<std::uint64_t>(std::popcount(ends));
    }
#endif
    for (; q < end; ++q) {
        if (*q != '\n') continue;
        ++lines;
        last = q;
    }
    if (!last) return false;
    line_start = static_cast<std::size_t>(last - begin) + 1;
    return true;
}

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

inline std::uint64_t zero_bytes(std::uint64_t v) { return (v - kOnes) & ~v & kHighs; }

inline bool is_ws(unsigned char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(const unsigned char* p, const unsigned char* end) {
    while (p < end) {
        // ASCII runs, eight bytes at a time.
        if (end - p >= 8) {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            if ((v & kHighs) == 0) {
                p += 8;
                continue;
            }
        }
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t n;
        std::uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) <= n) return false;
        for (std::size_t i = 1; i <= n; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += n + 1;
    }
    return true;
}

// The part of a consumed text the reader has passed, given back to the system
// a megabyte at a time, with the count of its line ends kept so that a
// later failure is still placed. Without `consume` it gives nothing back.
class PassedText {
public:
    PassedText(std::string_view text, bool consume)
        : counted_(text.data()), line_start_(text.data()),
          next_(consume && text.size() >= 2 * kStep ? text.data() + kStep : nullptr) {}

    // Called where nothing before `at` is referred to any more.
    void passed(const char* at) {
        if (next_ && at >= next_) give_back(at);
    }

    // Line ends before `counted()`, and where the line running at it began.
    std::uint64_t lines() const { return lines_; }
    const char* counted() const { return counted_; }
    const char* line_start() const { return line_start_; }

private:
    static constexpr std::size_t kStep = std::size_t{1} << 20;
    static constexpr std::uintptr_t kPage = 4096;

    void give_back(const char* at) {
        const auto page_down = [](const char* p) {
            return reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(p) & ~(kPage - 1));
        };
        char* end = page_down(at);
        count_lines(end);
        // Whole pages of the text only: the one it starts in may hold the
        // allocator's own bytes before it.
        char* from = page_down(counted_ + kPage - 1);
        if (from < end) madvise(from, static_cast<std::size_t>(end - from), MADV_DONTNEED);
        counted_ = end;
        next_ = at + kStep;
    }

    void count_lines(const char* end) {
        std::size_t line_start = 0;
        const bool any = count_line_ends(std::string_view(counted_, static_cast<std::size_t>(end - counted_)), lines_,
                                         line_start);
        if (any) line_start_ = counted_ + line_start;
    }

    const char* counted_;
    const char* line_start_;
    const char* next_;
    std::uint64_t lines_ = 0;
};

// Reads one JSON value from a contiguous buffer into the builder. Iterative:
// the open containers are the builder's frames plus a small stack of kinds.
class Reader {
public:
    Reader(std::string_view text, DocumentBuilder& builder, PassedText* passed, bool utf8)
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), b_(builder), passed_(passed),
          check_utf8_(!utf8) {}

    // Starts over on another text with the same builder, keeping the
    // storage of the reader's own stacks (JSON Lines reads one per line).
    void reset(std::string_view text) {
        begin_ = p_ = text.data();
        end_ = text.data() + text.size();
        kinds_.clear();
        error_ = error_at_ = nullptr;
    }

    // Reads the value and checks that only white space follows.
    bool read_document() {
        if (!read_value()) return false;
        skip_ws();
        if (p_ != end_) return fail_peek("trailing characters");
        return true;
    }

    const char* error_message() const { return error_; }
    // Whether the user stopped the read: the error has no place worth finding.
    bool stopped() const { return stopped_; }
    // The error's place: bytes before it on its line, and its line. The
    // lines of a passed part were counted before it was given back.
    void error_position(std::uint64_t& line, std::uint64_t& column) const {
        std::uint64_t lines = passed_ ? passed_->lines() : 0;
        const char* line_start = passed_ ? passed_->line_start() : begin_;
        const char* from = passed_ ? passed_->counted() : begin_;
        std::size_t start = 0;
        if (count_line_ends(std::string_view(from, static_cast<std::size_t>(error_at_ - from)), lines, start))
            line_start = from + start;
        line = 1 + lines;
        column = static_cast<std::uint64_t>(error_at_ - line_start);
    }

private:
    // At the byte just consumed (the reader's position).
    bool fail(const char* message) {
        error_ = message;
        error_at_ = p_;
        return false;
    }
    // At the byte being looked at, counting it.
    bool fail_peek(const char* message) {
        error_ = message;
        error_at_ = p_ < end_ ? p_ + 1 : end_;
        return false;
    }

    // Most places hold no white space or a single space (the separators
    // of a compact or of a default-formatted text), so those leave early.
    [[gnu::always_inline]] void skip_ws() {
        if (p_ == end_ || static_cast<unsigned char>(*p_) > ' ') return;
        if (*p_ == ' ' && ++p_ < end_ && static_cast<unsigned char>(*p_) > ' ') return;
        while (p_ < end_ && is_ws(static_cast<unsigned char>(*p_))) ++p_;
    }

    bool open(JsonKind kind) {
        if (kinds_.size() + 1 > static_cast<std::size_t>(kMaxNesting))
            return fail_peek("recursion limit exceeded");
        ++p_;
        kinds_.push_back(kind);
        b_.begin_container(kind);
        return true;
    }

    void close() {
        ++p_;
        kinds_.pop_back();
        b_.end_container();
    }

    // After '{' or ',' in an object, with white space skipped: a key, its colon.
    [[gnu::always_inline]] bool read_key() {
        ++p_;  // the opening quote
        if (const DocumentBuilder::RawKey* guess = b_.guessed_raw_key(); guess && end_ - p_ >= 16) {
            // The key that stood at this place in the last object, when the text repeats it: its
            // bytes and closing quote compared sixteen at a time, and with them the colon and
            // space that followed it there, when they follow it here too.
            std::uint64_t word[2];
            std::memcpy(word, p_, sizeof word);
            const std::uint64_t diff[2] = {word[0] ^ guess->bytes[0], word[1] ^ guess->bytes[1]};
            if (guess->full_length != 0 && ((diff[0] & guess->full_mask[0]) | (diff[1] & guess->full_mask[1])) == 0) {
                p_ += guess->full_length;
                b_.take_guessed_key();
                return true;
            }
            if (((diff[0] & guess->mask[0]) | (diff[1] & guess->mask[1])) == 0) {
                p_ += guess->length;
                b_.take_guessed_key();
                return read_separator();
            }
        }
        if (!read_plain_key()) {
            key_.clear();
            if (!read_string_into(key_)) return false;
            b_.key(key_);
        }
        return read_separator();
    }

    // The colon after a key, and the bytes from the key's quote up to its value (the colon,
    // white space before it, one space after it) learned for the next object's same key.
    bool read_separator() {
        const char* after_key = p_;
        if (!read_colon()) return false;
        const char* separator_end = p_ < end_ && *p_ == ' ' ? p_ + 1 : p_;
        b_.learn_separator(after_key, static_cast<std::size_t>(separator_end - after_key));
        return true;
    }

    // After a key: white space, the colon.
    bool read_colon() {
        skip_ws();
        if (p_ == end_) return fail_peek("EOF while parsing an object");
        if (*p_ != ':') return fail_peek("expected `:`");
        ++p_;
        return true;
    }

    // A key of ASCII characters without escapes is used where it stands;
    // anything else leaves the position unchanged for the full string reader.
    bool read_plain_key() {
        const char* start = p_;
        for (const char* q = p_; q < end_; ++q) {
            unsigned char u = static_cast<unsigned char>(*q);
            if (u == '"') {
                b_.key(std::string_view(start, static_cast<std::size_t>(q - start)));
                p_ = q + 1;
                return true;
            }
            if (u == '\\' || u < 0x20 || u >= 0x80) return false;
        }
        return false;
    }

    bool read_value() {
        for (;;) {
            if (ticker_.tick()) {
                stopped_ = true;
                return fail(kInterruptedText);
            }
            // A value is expected here; everything before it has been read.
            if (passed_) passed_->passed(p_);
            skip_ws();
            if (p_ == end_) return fail_peek("EOF while parsing a value");
            char c = *p_;
            if (c == '{') {
                if (!open(JsonKind::Object)) return false;
                skip_ws();
                if (p_ == end_) return fail_peek("EOF while parsing an object");
                if (*p_ == '}') {
                    close();
                } else if (*p_ == '"') {
                    if (!read_key()) return false;
                    continue;
                } else {
                    return fail_peek("key must be a string");
                }
            } else if (c == '[') {
                if (!open(JsonKind::Array)) return false;
                skip_ws();
                if (p_ == end_) return fail_peek("EOF while parsing a list");
                if (*p_ == ']')
                    close();
                else
                    continue;
            } else if (!read_scalar(c)) {
                return false;
            }
            // A value ended: close containers until one continues.
            for (;;) {
                if (kinds_.empty()) return true;
                skip_ws();
                if (kinds_.back() == JsonKind::Array) {
                    if (p_ == end_) return fail_peek("EOF while parsing a list");
                    if (*p_ == ']') {
                        close();
                        continue;
                    }
                    if (*p_ != ',') return fail_peek("expected `,` or `]`");
                    ++p_;
                    skip_ws();
                    if (p_ == end_) return fail_peek("EOF while parsing a value");
                    if (*p_ == ']') return fail_peek("trailing comma");
                    break;
                }
                if (p_ == end_) return fail_peek("EOF while parsing an object");
                if (*p_ == '}') {
                    close();
                    continue;
                }
                if (*p_ != ',') return fail_peek("expected `,` or `}`");
                ++p_;
                skip_ws();
                if (p_ == end_) return fail_peek("EOF while parsing a value");
                if (*p_ == '"') {
                    if (!read_key()) return false;
                    break;
                }
                if (*p_ == '}') return fail_peek("trailing comma");
                return fail_peek("key must be a string");
            }
        }
    }

    [[gnu::always_inline]] bool read_ident(const char* rest, JsonKind kind, Held held, std::uint32_t payload) {
        ++p_;
        for (const char* r = rest; *r; ++r) {
            if (p_ == end_) return fail("EOF while parsing a value");
            char got = *p_++;
            if (got != *r) return fail("expected ident");
        }
        b_.inline_scalar(kind, held, payload);
        return true;
    }

    bool read_scalar(char c) {
        switch (c) {
            case '"': {
                ++p_;
                if (read_short_text()) return true;
                const std::size_t head = b_.begin_text();
                if (!read_string_into(b_.text_pool())) return false;
                b_.text_scalar(head);
                return true;
            }
            case 't': return read_ident("rue", JsonKind::Boolean, Held::Bool, 1);
            case 'f': return read_ident("alse", JsonKind::Boolean, Held::Bool, 0);
            case 'n': return read_ident("ull", JsonKind::Null, Held::Null, 0);
            default:
                if (c == '-' || (c >= '0' && c <= '9')) return read_number();
                return fail_peek("expected value");
        }
    }

    // A string value of ASCII characters without escapes that closes within sixteen bytes
    // (most of the texts of records): found and copied in one move each, or, when short and
    // met before, held by the copy already made. False, with nothing read, for any other,
    // which the full string reader takes.
    bool read_short_text() {
#if defined(__SSE2__)
        if (end_ - p_ < 16) return false;
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
        // A quote, a backslash, or a byte below 0x20 or past ASCII (signed, below 0x20).
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))),
            _mm_cmplt_epi8(block, _mm_set1_epi8(0x20)));
        const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(special));
        if (stops == 0) return false;
        const unsigned length = static_cast<unsigned>(std::countr_zero(stops));
        if (p_[length] != '"') return false;
        if (length <= DocumentBuilder::kSharedText) {
            std::uint64_t bytes;
            std::memcpy(&bytes, p_, sizeof bytes);
            if (length < sizeof bytes) bytes &= (std::uint64_t{1} << (8 * length)) - 1;
            if (b_.repeated_text(bytes, length)) {
                p_ += length + 1;
                return true;
            }
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b_.text_room(16) + 1), block);
        b_.short_text_scalar(length);
        p_ += length + 1;
        return true;
#else
        return false;
#endif
    }

    // The string after its opening quote, decoded and appended to `out`.
    template <class Out>
    bool read_string_into(Out& out) {
        const char* raw_start = p_;
        bool non_ascii = false;
        for (;;) {
            const char* seg = p_;
            // Eight bytes at a time to the next quote, backslash or control byte.
            while (end_ - p_ >= 8) {
                std::uint64_t v;
                std::memcpy(&v, p_, 8);
                std::uint64_t special = zero_bytes(v ^ (kOnes * '"')) | zero_bytes(v ^ (kOnes * '\\')) |
                                        ((v - kOnes * 0x20) & ~v & kHighs);
                if (v & kHighs) non_ascii = true;
                if (special) {
                    p_ += std::countr_zero(special) / 8;
                    goto found;
                }
                p_ += 8;
            }
            while (p_ < end_) {
                unsigned char u = static_cast<unsigned char>(*p_);
                if (u == '"' || u == '\\' || u < 0x20) goto found;
                if (u >= 0x80) non_ascii = true;
                ++p_;
            }
            p_ = end_;
            return fail("EOF while parsing a string");
        found:
            out.append(seg, static_cast<std::size_t>(p_ - seg));
            unsigned char u = static_cast<unsigned char>(*p_);
            if (u == '"') {
                ++p_;
                if (non_ascii && check_utf8_ &&
                    !valid_utf8(reinterpret_cast<const unsigned char*>(raw_start),
                                reinterpret_cast<const unsigned char*>(p_ - 1)))
                    return fail("invalid unicode code point");
                return true;
            }
            if (u < 0x20) {
                ++p_;
                return fail("control character (\\u0000-\\u001F) found while parsing a string");
            }
            ++p_;  // the backslash
            if (!read_escape(out)) return false;
        }
    }

    bool read_hex4(std::uint32_t& n) {
        if (end_ - p_ < 4) {
            p_ = end_;
            return fail("EOF while parsing a string");
        }
        n = 0;
        for (int i = 0; i < 4; ++i) {
            int h = hex_value(static_cast<unsigned char>(*p_++));
            if (h < 0) return fail("invalid escape");
            n = (n << 4) | static_cast<std::uint32_t>(h);
        }
        return true;
    }

    template <class Out>
    bool read_escape(Out& out) {
        if (p_ == end_) return fail("EOF while parsing a string");
        char c = *p_++;
        switch (c) {
            case '"': out.push_back('"'); return true;
            case '\\': out.push_back('\\'); return true;
            case '/': out.push_back('/'); return true;
            case 'b': out.push_back('\b'); return true;
            case 'f': out.push_back('\f'); return true;
            case 'n': out.push_back('\n'); return true;
            case 'r': out.push_back('\r'); return true;
            case 't': out.push_back('\t'); return true;
            case 'u': break;
            default: return fail("invalid escape");
        }
        std::uint32_t n;
        if (!read_hex4(n)) return false;
        if (n >= 0xDC00 && n <= 0xDFFF) return fail("lone leading surrogate in hex escape");
        if (n >= 0xD800 && n <= 0xDBFF) {
            if (p_ == end_) return fail("EOF while parsing a string");
            if (*p_ != '\\') return fail("unexpected end of hex escape");
            ++p_;
            if (p_ == end_) return fail("EOF while parsing a string");
            if (*p_ != 'u') return fail("unexpected end of hex escape");
            ++p_;
            std::uint32_t n2;
            if (!read_hex4(n2)) return false;
            if (n2 < 0xDC00 || n2 > 0xDFFF) return fail("lone leading surrogate in hex escape");
            n = (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000;
        }
        append_utf8(out, n);
        return true;
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    // Past these the digits may not fit, or not be exact, in a double.
    static constexpr std::uint64_t kExactDigits = 100'000'000'000'000'000ull;

    bool read_number() {
        const char* start = p_;
        bool negative = false;
        if (*p_ == '-') {
            negative = true;
            ++p_;
            if (p_ == end_) return fail("EOF while parsing a value");
        }
        char first = *p_++;
        std::uint64_t significand = 0;
        bool overflow = false;
        if (first == '0') {
            if (p_ < end_ && digit(*p_)) return fail_peek("invalid number");
        } else if (first >= '1' && first <= '9') {
            // Nineteen digits always fit; past them each step is checked.
            significand = static_cast<std::uint64_t>(first - '0');
            const char* unchecked_end = end_ - p_ > 18 ? p_ + 18 : end_;
            while (p_ < unchecked_end && digit(*p_)) significand = significand * 10 + static_cast<std::uint64_t>(*p_++ - '0');
            while (p_ < end_ && digit(*p_)) {
                std::uint64_t d = static_cast<std::uint64_t>(*p_ - '0');
                if (significand > (std::numeric_limits<std::uint64_t>::max() - d) / 10) overflow = true;
                significand = significand * 10 + d;
                ++p_;
            }
        } else {
            return fail("invalid number");
        }
        bool is_float = overflow;
        // The digits as one integer and a power of ten, while they fit.
        std::uint64_t digits = significand;
        bool exact = !overflow;
        int scale = 0;
        if (p_ < end_ && *p_ == '.') {
            is_float = true;
            ++p_;
            if (p_ == end_) return fail_peek("EOF while parsing a value");
            if (!digit(*p_)) return fail_peek("invalid number");
            // While the digits stay below the bound none of them needs the check.
            if (!overflow && significand < 10'000'000'000ull) {
                const char* unchecked_end = end_ - p_ > 7 ? p_ + 7 : end_;
                for (; p_ < unchecked_end && digit(*p_); ++p_) {
                    digits = digits * 10 + static_cast<std::uint64_t>(*p_ - '0');
                    --scale;
                }
            }
            for (; p_ < end_ && digit(*p_); ++p_) {
                if (digits >= kExactDigits || scale <= -1000) {
                    exact = false;
                    continue;
                }
                digits = digits * 10 + static_cast<std::uint64_t>(*p_ - '0');
                --scale;
            }
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            is_float = true;
            ++p_;
            bool exponent_negative = false;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) exponent_negative = *p_++ == '-';
            if (p_ == end_) return fail("EOF while parsing a value");
            if (!digit(*p_)) {
                ++p_;
                return fail("invalid number");
            }
            int exponent = 0;
            for (; p_ < end_ && digit(*p_); ++p_) {
                if (exponent >= 1000) exact = false;
                else exponent = exponent * 10 + (*p_ - '0');
            }
            scale += exponent_negative ? -exponent : exponent;
        }
        if (is_float && exact) {
            if (std::optional<double> d = exact_decimal(digits, scale, negative))
                return decimal_value(*d, digits, scale, negative);
        }
        if (!is_float) {
            if (!negative) {
                if (significand <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                    return int_value(static_cast<std::int64_t>(significand));
                return float_value(static_cast<double>(significand));
            }
            if (significand == 0) return float_value(-0.0);
            if (significand <= (std::uint64_t{1} << 63))
                return int_value(static_cast<std::int64_t>(0 - significand));
            return float_value(-static_cast<double>(significand));
        }
        double d = 0;
        auto r = std::from_chars(start, p_, d);
        if (r.ec == std::errc::result_out_of_range) {
            if (overflows(start, p_)) return fail("number out of range");
            d = negative ? -0.0 : 0.0;
        } else if (r.ec != std::errc() || r.ptr != p_) {
            return fail("invalid number");
        }
        return float_value(d);
    }

    // Whether a number that the float reader could not hold is too large
    // (rather than too small): its decimal magnitude from the first nonzero
    // digit and the exponent.
    static bool overflows(const char* s, const char* e) {
        if (*s == '-') ++s;
        std::int64_t magnitude = 0;
        bool seen = false;
        bool after_point = false;
        for (; s < e && *s != 'e' && *s != 'E'; ++s) {
            if (*s == '.') {
                after_point = true;
                continue;
            }
            if (!seen && *s == '0') {
                if (after_point) --magnitude;
                continue;
            }
            if (!seen) seen = true;
            if (!after_point) ++magnitude;
        }
        if (!seen) return false;
        std::int64_t exp = 0;
        bool exp_negative = false;
        if (s < e) {
            ++s;
            if (*s == '+' || *s == '-') exp_negative = *s++ == '-';
            for (; s < e; ++s) {
                if (exp < 1'000'000'000) exp = exp * 10 + (*s - '0');
            }
        }
        magnitude += exp_negative ? -exp : exp;
        return magnitude > 0;
    }

    [[gnu::always_inline]] bool int_value(std::int64_t v) {
        if (v >= INT32_MIN && v <= INT32_MAX)
            b_.inline_scalar(JsonKind::Number, Held::SmallInt, static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
        else
            b_.number_scalar(Held::Int, static_cast<std::uint64_t>(v));
        return true;
    }
    // A float read from `digits` × 10^`scale`: held in its node where that gives it back exactly.
    // Out of line: inlined, it pushes the scalar reader out of the value loop, which costs every
    // scalar more than the call costs a float.
    [[gnu::noinline]] bool decimal_value(double v, std::uint64_t digits, int scale, bool negative) {
        if (digits < kNodeDecimalDigits && scale <= 0 && scale >= -7) {
            const auto signed_digits = static_cast<std::uint32_t>(negative ? 0 - digits : digits);
            const std::uint32_t payload = signed_digits << 3 | static_cast<std::uint32_t>(-scale);
            if (std::bit_cast<std::uint64_t>(node_decimal(payload)) == std::bit_cast<std::uint64_t>(v)) {
                b_.decimal_scalar(v, payload);
                return true;
            }
        }
        return float_value(v);
    }
    [[gnu::always_inline]] bool float_value(double v) {
        b_.number_scalar(Held::Float, std::bit_cast<std::uint64_t>(v));
        return true;
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    DocumentBuilder& b_;
    PassedText* passed_;
    bool check_utf8_;  // strings with bytes past ASCII are checked
    std::vector<JsonKind> kinds_;
    std::string key_;
    const char* error_ = nullptr;
    const char* error_at_ = nullptr;
    InterruptTicker ticker_;
    bool stopped_ = false;
};

JsonError error_of(const Reader& reader) {
    if (reader.stopped()) return JsonError{kInterruptedText, 1, 0};
    JsonError e;
    e.message = reader.error_message();
    reader.error_position(e.line, e.column);
    return e;
}

JsonError too_large_error() { return JsonError{"document too large", 1, 0}; }

}  // namespace

std::expected<JsonDocument, JsonError> read_json(std::string_view text, bool json2, bool consume, bool utf8) {
    DocumentBuilder builder(json2);
    builder.expect_text(text.size());
    PassedText passed(text, consume);
    Reader reader(text, builder, &passed, utf8);
    if (!reader.read_document()) return std::unexpected(error_of(reader));
    if (builder.too_large()) return std::unexpected(too_large_error());
    return builder.take();
}

std::expected<JsonDocument, JsonError> read_json_lines(std::string_view text, bool json2, bool consume, bool utf8) {
    DocumentBuilder builder(json2);
    builder.expect_text(text.size());
    builder.begin_lines_root();
    PassedText passed(text, consume);
    Reader reader(std::string_view(), builder, nullptr, utf8);
    std::uint64_t line_number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::size_t stop = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(pos, stop - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        ++line_number;
        passed.passed(line.data());
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (trim_white_space(line).empty()) continue;
        reader.reset(line);
        if (!reader.read_document()) {
            JsonError e = error_of(reader);
            e.line = line_number;
            return std::unexpected(std::move(e));
        }
    }
    builder.end_container();
    if (builder.too_large()) return std::unexpected(too_large_error());
    return builder.take();
}

}  // namespace tolvo::json
