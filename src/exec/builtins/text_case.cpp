// Case, trimming, character filters, case folding, accent removal and the
// normalisation forms.
#include "core/text/white_space.h"
#include "exec/builtins/args.h"
#include "exec/builtins/text_family.h"
#include "exec/run/frame.h"
#include "unicode/case.h"
#include "unicode/normalize.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo::text_family {
namespace {

// Letters start no new word; anything else does, so digits and apostrophes
// end one: "o'neil 3rd" gives "O'Neil 3Rd". Not ICU's title casing: a letter
// at a word start takes its upper-case mapping (ǆ gives Ǆ, not ǅ).
std::string title_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool word_start = true;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = next_code_point(text, i);
        if (!is_alphabetic(c)) {
            out.append(text.substr(start, i - start));
            word_start = true;
        } else if (word_start) {
            append_upper_mapping(c, out);
            word_start = false;
        } else {
            append_lower_mapping(c, out);
        }
    }
    return out;
}

enum class Keep { Alpha, Digit, Alnum };

std::string filtered_text(std::string_view text, Keep keep, std::string_view extra) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = next_code_point(text, i);
        const std::string_view bytes = text.substr(start, i - start);
        const bool kept = (keep != Keep::Digit && is_alphabetic(c)) || (keep != Keep::Alpha && is_numeric(c)) ||
                          extra.find(bytes) != std::string_view::npos;
        if (kept) out.append(bytes);
    }
    return out;
}

// The folding table of casefold; none for a character that takes its plain
// lower-case mapping.
std::string_view folded_specially(char32_t c) {
    switch (c) {
        case 0x03C2: return "\u03C3";
        case 0x00DF: case 0x1E9E: return "ss";
        case 0xFB00: return "ff";
        case 0xFB01: return "fi";
        case 0xFB02: return "fl";
        case 0xFB03: return "ffi";
        case 0xFB04: return "ffl";
        case 0xFB05: case 0xFB06: return "st";
        case 0x0130: return "i\u0307";
        case 0x0149: return "\u02BCn";
        case 0x017F: return "s";
        default: return {};
    }
}

// Each character on its own, without context: ΣΑΣ gives σασ.
std::string folded_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = next_code_point(text, i);
        const std::string_view special = folded_specially(c);
        if (!special.empty())
            out.append(special);
        else
            append_lower_mapping(c, out);
    }
    return out;
}

// Й and й keep their breve; Ё and ё their diaeresis unless `fold_yo`.
std::string deaccented_text(std::string_view text, bool fold_yo) {
    std::string out;
    out.reserve(text.size());
    std::string decomposed;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = next_code_point(text, i);
        if (c == 0x0419 || c == 0x0439 || ((c == 0x0401 || c == 0x0451) && !fold_yo)) {
            out.append(text.substr(start, i - start));
            continue;
        }
        if (c == 0x0401 || c == 0x0451) {
            append_utf8(out, c == 0x0401 ? 0x0415 : 0x0435);
            continue;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        decomposed.clear();
        append_canonical_decomposition(c, decomposed);
        for (std::size_t k = 0; k < decomposed.size();) {
            const std::size_t from = k;
            if (!is_combining_mark(next_code_point(decomposed, k))) out.append(decomposed, from, k - from);
        }
    }
    return out;
}

// deaccent takes nothing or the text ru; none after recording the message
// for anything else.
std::optional<bool> deaccent_folds_yo(const Command& call) {
    if (call.args.empty()) return false;
    const ArgLiteral* literal = call.args.front().as<ArgLiteral>();
    if (literal && literal->value.is_null()) return false;
    if (literal && literal->value.is_text() && literal->value.as_text() == "ru") return true;
    record_run_error("deaccent takes nothing, or ru to fold \u0451 as well: deaccent(ru)");
    return std::nullopt;
}

}  // namespace

std::optional<Values> case_and_fold(const TextCall& c) {
    const std::string& name = c.call.name;
    const std::string& text = c.text;
    if (name == "upper") return one_text(upper_text(text));
    if (name == "lower") return one_text(lower_text(text));
    if (name == "title") return one_text(title_text(text));
    if (name == "trim") return one_text(std::string(trim_white_space(text)));
    if (name == "ltrim") return one_text(std::string(trim_leading_white_space(text)));
    if (name == "rtrim") return one_text(std::string(trim_trailing_white_space(text)));
    if (name == "alpha" || name == "digit" || name == "alnum") {
        const Keep keep = name == "alpha" ? Keep::Alpha : name == "digit" ? Keep::Digit : Keep::Alnum;
        return one_text(filtered_text(text, keep, text_argument(c.call, 0, "")));
    }
    if (name == "casefold" || name == "deaccent" || name == "nfc" || name == "nfd") {
        if (c.topic.is_null()) return one_null();
        if (name == "casefold") return one_text(folded_text(text));
        if (name == "nfc") return one_text(nfc_text(text));
        if (name == "nfd") return one_text(nfd_text(text));
        const std::optional<bool> fold_yo = deaccent_folds_yo(c.call);
        if (!fold_yo) return one_null();
        return one_text(deaccented_text(text, *fold_yo));
    }
    return std::nullopt;
}

}  // namespace tolvo::text_family
