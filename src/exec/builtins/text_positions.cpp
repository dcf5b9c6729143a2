// Character positions, vowels, and the stress mark of dictionary words
// (U+0301 after the stressed vowel; ё is always stressed).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "core/text/char_scanners.h"
#include "core/value/read.h"
#include "exec/builtins/args.h"
#include "exec/builtins/text_family.h"
#include "exec/run/frame.h"
#include "unicode/case.h"
#include "unicode/normalize.h"
#include "unicode/utf8_text.h"

namespace tolvo::text_family {
namespace {

constexpr std::string_view kDefaultVowels = "\u0430\u0435\u0451\u0438\u043E\u0443\u044B\u044D\u044E\u044Faeiouy";
constexpr char32_t kAcute = 0x0301;
constexpr char32_t kGrave = 0x0300;

bool is_yo(char32_t c) { return c == 0x0401 || c == 0x0451; }

// A vowel when a character of its lower-case mapping is in the set, so
// upper-case letters count.
class VowelSet {
public:
    explicit VowelSet(std::string_view set) : set_(code_points(set)) {}
    bool holds(char32_t c) const {
        if (c < 0x80) return set_.find(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != std::u32string::npos;
        std::string lower;
        append_lower_mapping(c, lower);
        for (char32_t l : code_points(lower))
            if (set_.find(l) != std::u32string::npos) return true;
        return false;
    }

private:
    std::u32string set_;
};

VowelSet vowel_set(const Command& call, std::size_t index) {
    return VowelSet(text_argument(call, index, kDefaultVowels));
}

std::optional<std::size_t> stress_index(const std::u32string& chars, const VowelSet& vowels) {
    if (chars.empty()) return std::nullopt;
    std::size_t count = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (!vowels.holds(chars[i])) continue;
        ++count;
        if (i + 1 < chars.size() && chars[i + 1] == kAcute) return count;
    }
    std::size_t seen = 0;
    for (char32_t c : chars) {
        if (!vowels.holds(c)) continue;
        ++seen;
        if (is_yo(c)) return seen;
    }
    if (count == 1) return 1;
    return std::nullopt;
}

Values substring(const TextCall& c) {
    const CommandArg* arg = c.call.args.empty() ? nullptr : &c.call.args.front();
    bool has_start = false, has_end = false;
    std::int64_t start = 0, end = 0;
    if (const ArgLiteral* literal = arg ? arg->as<ArgLiteral>() : nullptr; literal && literal->value.is_int()) {
        has_start = has_end = true;
        start = end = literal->value.as_int();
    } else if (const ArgRange* range = arg ? arg->as<ArgRange>() : nullptr) {
        has_start = range->has_start, start = range->start;
        has_end = range->has_end, end = range->end;
    } else {
        record_run_error(
            "substr takes a range \u2014 substr(1..3), substr(..3), substr(2..), substr(-2..) \u2014 or one position");
        return one_null();
    }
    if ((has_start && start == 0) || (has_end && end == 0)) {
        record_run_error("substr(0): positions are 1-based \u2014 1 is the first character, -1 the last");
        return one_null();
    }
    const auto count = static_cast<std::int64_t>(code_point_count(c.text));
    std::int64_t first = has_start ? start : 1;
    if (first < 0) first += count + 1;
    first = std::max<std::int64_t>(first, 1);
    std::int64_t last = has_end ? end : count;
    if (last < 0) last += count + 1;
    last = std::min(last, count);
    if (last < first) return one_text("");
    return one_text(take_chars_from(c.text, static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1)));
}

// The vowel position of stress: a literal number cut toward zero, not 0.
std::optional<std::int64_t> vowel_position(const Command& call) {
    const ArgLiteral* literal = call.args.empty() ? nullptr : call.args.front().as<ArgLiteral>();
    std::optional<double> f = literal ? value_as_f64(literal->value) : std::nullopt;
    std::int64_t n = 0;
    if (f && !std::isnan(*f)) {
        const double t = std::trunc(*f);
        n = t >= 9223372036854775807.0    ? std::numeric_limits<std::int64_t>::max()
            : t <= -9223372036854775808.0 ? std::numeric_limits<std::int64_t>::min()
                                          : static_cast<std::int64_t>(t);
    }
    if (n == 0) {
        record_run_error("stress takes a vowel position \u2014 stress(3), stress(-1); positions are 1-based, negative "
                         "from the end");
        return std::nullopt;
    }
    return n;
}

Values stressed(const TextCall& c) {
    const std::optional<std::int64_t> n = vowel_position(c.call);
    if (!n || c.topic.is_null()) return one_null();
    const VowelSet vowels = vowel_set(c.call, 1);
    const std::u32string chars = code_points(nfc_text(c.text));
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < chars.size(); ++i)
        if (vowels.holds(chars[i])) at.push_back(i);
    const auto count = static_cast<std::int64_t>(at.size());
    const std::int64_t pick = *n > 0 ? *n : count + *n + 1;
    if (pick < 1 || pick > count) return one_null();
    const std::size_t vowel = at[static_cast<std::size_t>(pick - 1)];
    std::u32string out = chars;
    if (!is_yo(chars[vowel]) && !(vowel + 1 < chars.size() && chars[vowel + 1] == kAcute))
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(vowel) + 1, kAcute);
    return one_text(utf8_text(out));
}

Values accented(const TextCall& c) {
    if (c.topic.is_null()) return one_null();
    const std::string style = text_argument(c.call, 0, "acute");
    const VowelSet vowels = vowel_set(c.call, 1);
    const std::u32string chars = code_points(nfc_text(c.text));
    std::u32string bare;
    for (char32_t ch : chars)
        if (ch != kAcute && ch != kGrave) bare.push_back(ch);
    const std::optional<std::size_t> k = stress_index(chars, vowels);
    if (!k) return one_text(utf8_text(bare));
    std::optional<std::size_t> vowel;
    for (std::size_t i = 0, seen = 0; i < bare.size() && !vowel; ++i)
        if (vowels.holds(bare[i]) && ++seen == *k) vowel = i;
    if (!vowel) return one_text(utf8_text(bare));
    if (style != "acute" && style != "apostrophe" && style != "upper" && style != "none") {
        record_run_error("accent takes a style \u2014 accent(\"acute\"), accent(\"upper\"), accent(\"apostrophe\"), "
                         "accent(\"none\") \u2014 not '" + style + "'");
        return one_null();
    }
    std::string out;
    for (std::size_t i = 0; i < bare.size(); ++i) {
        const char32_t ch = bare[i];
        if (i != *vowel) {
            append_utf8(out, ch);
        } else if (style == "upper") {
            append_upper_mapping(ch, out);
        } else {
            append_utf8(out, ch);
            if (style == "acute" && !is_yo(ch)) append_utf8(out, kAcute);
            if (style == "apostrophe" && !is_yo(ch)) out += '\'';
        }
    }
    return one_text(std::move(out));
}

}  // namespace

std::optional<Values> positions_and_stress(const TextCall& c) {
    const std::string& name = c.call.name;
    if (name == "substr") return substring(c);
    if (name == "stress") return stressed(c);
    if (name == "accent") return accented(c);
    if (name != "vowels" && name != "stress_at" && name != "unstress") return std::nullopt;
    if (c.topic.is_null()) return one_null();
    if (name == "unstress") return one_text(strip_stress_marks(c.text));
    const VowelSet vowels = vowel_set(c.call, 0);
    const std::u32string chars = code_points(nfc_text(c.text));
    if (name == "vowels") {
        std::int64_t count = 0;
        for (char32_t ch : chars) count += vowels.holds(ch) ? 1 : 0;
        return one_value(Value::make_int(count));
    }
    const std::optional<std::size_t> k = stress_index(chars, vowels);
    return one_value(k ? Value::make_int(static_cast<std::int64_t>(*k)) : Value::null());
}

}  // namespace tolvo::text_family
