#include "core/text/char_scanners.h"

#include "unicode/normalize.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo {
namespace {

// The prefix of `text` from byte `from` up to the first character for which
// `stop` holds.
template <class Stop>
std::string take_before(std::string_view text, std::size_t from, Stop stop) {
    std::size_t i = from;
    while (i < text.size()) {
        std::size_t next = i;
        if (stop(next_code_point(text, next))) break;
        i = next;
    }
    return std::string(text.substr(from, i - from));
}

}  // namespace

std::string take_digits(std::string_view text) {
    return take_before(text, 0, [](char32_t c) { return c < '0' || c > '9'; });
}

std::string take_number_chars(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        if (!is_white_space(next_code_point(text, next))) break;
        start = next;
    }
    return take_before(text, start, [](char32_t c) { return !((c >= '0' && c <= '9') || c == '-' || c == '.'); });
}

std::string take_until_space(std::string_view text) {
    return take_before(text, 0, [](char32_t c) { return is_white_space(c); });
}

std::string take_until_space_or_paren(std::string_view text) {
    return take_before(text, 0, [](char32_t c) { return is_white_space(c) || c == '(' || c == ')'; });
}

std::string take_until_space_or_bracket(std::string_view text) {
    return take_before(text, 0, [](char32_t c) { return is_white_space(c) || c == '[' || c == ']'; });
}

std::string take_chars_from(std::string_view text, std::size_t skip, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < skip && i < text.size(); ++k) next_code_point(text, i);
    const std::size_t start = i;
    for (std::size_t k = 0; k < count && i < text.size(); ++k) next_code_point(text, i);
    return std::string(text.substr(start, i - start));
}

bool cycle_fill_size(std::string_view fill, std::size_t count, std::size_t& bytes) {
    bytes = 0;
    if (fill.empty()) return true;
    const std::size_t chars = code_point_count(fill);
    const std::size_t rounds = count / chars;
    if (__builtin_mul_overflow(rounds, fill.size(), &bytes)) return false;
    std::size_t i = 0;
    for (std::size_t k = 0; k < count % chars; ++k) next_code_point(fill, i);
    return !__builtin_add_overflow(bytes, i, &bytes);
}

std::string cycle_fill(std::string_view fill, std::size_t count) {
    std::string out;
    if (fill.empty() || count == 0) return out;
    std::size_t bytes = 0;
    if (cycle_fill_size(fill, count, bytes)) out.reserve(bytes);
    const std::size_t chars = code_point_count(fill);
    for (std::size_t k = 0; k < count / chars; ++k) out.append(fill);
    out.append(take_chars_from(fill, 0, count % chars));
    return out;
}

std::string strip_stress_marks(std::string_view text) {
    const std::string composed = nfc_text(text);
    std::string out;
    out.reserve(composed.size());
    for (std::size_t i = 0; i < composed.size();) {
        const std::size_t start = i;
        const char32_t c = next_code_point(composed, i);
        if (c != 0x0300 && c != 0x0301) out.append(composed, start, i - start);
    }
    return out;
}

}  // namespace tolvo
