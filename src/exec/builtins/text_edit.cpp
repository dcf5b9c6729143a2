// Substitution by regular expression, padding, repetition and indentation.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "core/text/char_scanners.h"
#include "core/text/name_pattern.h"
#include "core/text/regex.h"
#include "exec/builtins/args.h"
#include "exec/builtins/text_family.h"
#include "exec/run/frame.h"
#include "unicode/segments.h"

namespace tolvo::text_family {
namespace {

// One piece of an expanded replacement: literal text, or a capture group.
struct ReplacementPiece {
    std::string literal;
    std::optional<std::size_t> group;
};

bool is_name_byte(char ch, bool first) {
    const auto b = static_cast<unsigned char>(ch);
    return b == '_' || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b >= 0x80 ||
           (!first && b >= '0' && b <= '9');
}

std::optional<std::size_t> group_of(std::string_view ref, const Regex& regex) {
    if (ref.empty()) return std::nullopt;
    if (ref[0] >= '0' && ref[0] <= '9') {
        if (ref.size() > 5) return std::nullopt;
        std::size_t n = 0;
        for (char ch : ref) {
            if (ch < '0' || ch > '9') return std::nullopt;
            n = n * 10 + static_cast<std::size_t>(ch - '0');
        }
        if (n > regex.capture_count()) return std::nullopt;
        return n;
    }
    for (std::size_t k = 0; k < ref.size(); ++k)
        if (!is_name_byte(ref[k], k == 0)) return std::nullopt;
    return regex.group_index(ref);
}

// The replacement read in the regular-expression engine's syntax: "$$" is a
// dollar sign, "$n", "${n}", "$name" and "${name}" insert a group (an unset
// group inserts nothing). Anything else after "$", and a group the pattern
// does not have, give none.
std::optional<std::vector<ReplacementPiece>> read_replacement(std::string_view text, const Regex& regex) {
    std::vector<ReplacementPiece> pieces(1);
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '$') {
            pieces.back().literal += text[i++];
            continue;
        }
        ++i;
        if (i >= text.size()) return std::nullopt;
        std::string_view ref;
        if (text[i] == '$') {
            pieces.back().literal += '$';
            ++i;
            continue;
        }
        if (text[i] == '{') {
            const std::size_t close = text.find('}', i + 1);
            if (close == std::string_view::npos) return std::nullopt;
            ref = text.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            const bool digits = text[i] >= '0' && text[i] <= '9';
            const std::size_t start = i;
            while (i < text.size() &&
                   (digits ? text[i] >= '0' && text[i] <= '9' : is_name_byte(text[i], i == start)))
                ++i;
            ref = text.substr(start, i - start);
        }
        const std::optional<std::size_t> group = group_of(ref, regex);
        if (!group) return std::nullopt;
        pieces.back().group = group;
        pieces.emplace_back();
    }
    return pieces;
}

Values substitution(const TextCall& c) {
    const std::string pattern = text_argument(c.call, 0, "");
    const std::string replacement = text_argument(c.call, 1, "");
    const std::string modifiers = text_argument(c.call, 2, "");
    const bool caseless = modifiers.find('i') != std::string::npos;
    const bool global = modifiers.find('g') != std::string::npos;
    const std::shared_ptr<const Regex> regex = cached_regex(caseless ? "(?i)" + pattern : pattern);
    // A pattern that does not compile, or a replacement it cannot fill, leaves the topic as it was.
    if (!regex) return one_value(c.topic);
    const std::optional<std::vector<ReplacementPiece>> pieces = read_replacement(replacement, *regex);
    if (!pieces) return one_value(c.topic);

    const std::string& text = c.text;
    std::string out;
    std::size_t copied = 0;
    const auto done = regex->for_each_match(text, [&](const RegexMatch& m) {
        const std::size_t start = std::max(m.start(), copied);
        out.append(text, copied, start - copied);
        for (const ReplacementPiece& piece : *pieces) {
            out += piece.literal;
            if (piece.group)
                if (std::optional<std::string_view> g = m.group(*piece.group)) out += *g;
        }
        copied = std::max(m.end(), start);
        return global && out.size() <= kResultByteCap;
    });
    if (!done) {
        record_run_error("s: the pattern '" + pattern + "' needs more than the match limit");
        return one_null();
    }
    if (out.size() > kResultByteCap) {
        record_size_cap("s", "/" + pattern + "/");
        return one_null();
    }
    out.append(text, copied);
    return one_text(std::move(out));
}

// pad centres the text, lpad pads before it, rpad after it, to a width in
// grapheme clusters with a padding text taken character by character.
Values padded(const TextCall& c) {
    const std::string& name = c.call.name;
    const std::optional<std::int64_t> width_arg = int_argument(c.call, 0);
    const std::string fill = text_argument(c.call, 1, " ");
    const std::size_t width = width_arg && *width_arg > 0 ? static_cast<std::size_t>(*width_arg) : 0;
    const std::string& text = c.text;
    const std::size_t clusters = grapheme_count(text);
    if (clusters >= width || fill.empty()) return one_text(text);
    const std::size_t d = width - clusters;
    const std::size_t before = name == "lpad" ? d : name == "rpad" ? 0 : d / 2;
    const std::size_t after = d - before;
    std::size_t before_bytes = 0;
    std::size_t after_bytes = 0;
    std::size_t total = 0;
    // The cap comes before any allocation: a width near 2^63 must not try to build its padding.
    if (!cycle_fill_size(fill, before, before_bytes) || !cycle_fill_size(fill, after, after_bytes) ||
        __builtin_add_overflow(before_bytes, after_bytes, &total) ||
        __builtin_add_overflow(total, text.size(), &total) || total > kResultByteCap) {
        record_size_cap(name, std::to_string(*width_arg));
        return one_null();
    }
    std::string out = cycle_fill(fill, before);
    out += text;
    out += cycle_fill(fill, after);
    return one_text(std::move(out));
}

// `count` copies of `unit`, or none past the cap (after recording it under `name`).
std::optional<std::string> repeated(std::string_view name, std::string_view unit, std::int64_t count,
                                    std::string_view count_text) {
    std::string out;
    if (count <= 0 || unit.empty()) return out;
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(unit.size(), static_cast<std::uint64_t>(count), &bytes) || bytes > kResultByteCap) {
        record_size_cap(name, count_text);
        return std::nullopt;
    }
    out.reserve(bytes);
    for (std::int64_t k = 0; k < count; ++k) out.append(unit);
    return out;
}

// The count of indent: a literal number cut toward zero; anything else, NaN
// and values below 1 give 0, values past the integers the largest integer.
std::int64_t indent_count(const Command& call) {
    const ArgLiteral* literal = call.args.empty() ? nullptr : call.args.front().as<ArgLiteral>();
    if (!literal) return 0;
    if (literal->value.is_int()) return std::max<std::int64_t>(literal->value.as_int(), 0);
    if (!literal->value.is_float()) return 0;
    const double f = std::trunc(literal->value.as_float());
    if (std::isnan(f) || f < 1) return 0;
    if (f >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(f);
}

}  // namespace

std::optional<Values> edits(const TextCall& c) {
    const std::string& name = c.call.name;
    if (name == "s") return substitution(c);
    if (name == "pad" || name == "lpad" || name == "rpad") return padded(c);
    if (name == "repeat") {
        const std::optional<std::int64_t> count = int_argument(c.call, 0);
        const std::int64_t n = count.value_or(0);
        std::optional<std::string> out = repeated(name, c.text, n, std::to_string(n));
        return out ? one_text(std::move(*out)) : one_null();
    }
    if (name == "indent") {
        const std::int64_t n = indent_count(c.call);
        std::optional<std::string> indentation = repeated(name, text_argument(c.call, 1, "  "), n, std::to_string(n));
        if (!indentation) return one_null();
        return one_text(std::move(*indentation) + c.text);
    }
    return std::nullopt;
}

}  // namespace tolvo::text_family
