// Word tokens and Snowball stems, both over the Unicode word boundaries.
#include <libstemmer.h>

#include <array>

#include "exec/builtins/args.h"
#include "exec/builtins/text_family.h"
#include "exec/run/frame.h"
#include "unicode/properties.h"
#include "unicode/segments.h"
#include "unicode/utf8_text.h"

namespace tolvo::text_family {
namespace {

// The language codes of the stemmer in their fixed order, with the names of
// their Snowball algorithms.
constexpr std::array<std::string_view, 18> kStemCodes{"ar", "da", "nl", "en", "fi", "fr", "de", "el", "hu",
                                                      "it", "no", "pt", "ro", "ru", "es", "sv", "ta", "tr"};
constexpr std::array<const char*, 18> kStemAlgorithms{
    "arabic",  "danish",    "dutch",    "english", "finnish", "french",  "german",  "greek",   "hungarian",
    "italian", "norwegian", "portuguese", "romanian", "russian", "spanish", "swedish", "tamil", "turkish"};

// A stemmer keeps its working buffer between calls, so each thread makes its own, on first use.
struct ThreadStemmers {
    std::array<sb_stemmer*, 18> made{};
    ThreadStemmers() = default;
    ThreadStemmers(const ThreadStemmers&) = delete;
    ThreadStemmers& operator=(const ThreadStemmers&) = delete;
    ~ThreadStemmers() {
        for (sb_stemmer* stemmer : made)
            if (stemmer) sb_stemmer_delete(stemmer);
    }
};

sb_stemmer* stemmer_for(std::size_t language) {
    thread_local ThreadStemmers stemmers;
    sb_stemmer*& slot = stemmers.made[language];
    if (!slot) slot = sb_stemmer_new(kStemAlgorithms[language], "UTF_8");
    return slot;
}

enum class TokenClass { Word, Number, Punct };

bool has_alphabetic(std::string_view text) {
    for (std::size_t i = 0; i < text.size();)
        if (is_alphabetic(next_code_point(text, i))) return true;
    return false;
}

TokenClass token_class(std::string_view token) {
    if (has_alphabetic(token)) return TokenClass::Word;
    for (std::size_t i = 0; i < token.size();)
        if (is_numeric(next_code_point(token, i))) return TokenClass::Number;
    return TokenClass::Punct;
}

bool all_white_space(std::string_view text) {
    for (std::size_t i = 0; i < text.size();)
        if (!is_white_space(next_code_point(text, i))) return false;
    return true;
}

Values text_tokens(const TextCall& c) {
    if (c.topic.is_null()) return one_null();
    const std::string wanted = text_argument(c.call, 0, "");
    std::optional<TokenClass> only;
    if (wanted == "word") only = TokenClass::Word;
    else if (wanted == "number") only = TokenClass::Number;
    else if (wanted == "punct") only = TokenClass::Punct;
    else if (!wanted.empty()) {
        record_run_error("tokens takes nothing, or a class to keep: tokens(word), tokens(number), tokens(punct)");
        return one_null();
    }
    const std::string_view text = c.text;
    const std::vector<std::size_t> bounds = segment_boundaries(text, SegmentKind::Word);
    Values out;
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        const std::string_view segment = text.substr(bounds[k], bounds[k + 1] - bounds[k]);
        if (all_white_space(segment)) continue;
        if (only && token_class(segment) != *only) continue;
        out.push_back(Value::make_text(segment));
    }
    return out;
}

// The position of the code in the stemmer's list, or none after recording
// the message that lists them.
std::optional<std::size_t> stem_language(const Command& call) {
    const std::string code = text_argument(call, 0, "");
    for (std::size_t k = 0; k < kStemCodes.size(); ++k)
        if (kStemCodes[k] == code) return k;
    std::string message = "stem takes a language the stemmer ships \u2014 stem(en), stem(ru); one of ";
    for (std::size_t k = 0; k < kStemCodes.size(); ++k) {
        if (k) message += ", ";
        message += kStemCodes[k];
    }
    record_run_error(std::move(message));
    return std::nullopt;
}

// Every segment with a letter becomes its stem, as written (no case folding
// first); spaces, punctuation and digits are copied.
Values text_stems(const TextCall& c) {
    if (c.topic.is_null()) return one_null();
    const std::optional<std::size_t> language = stem_language(c.call);
    if (!language) return one_null();
    sb_stemmer* stemmer = stemmer_for(*language);
    const std::string_view text = c.text;
    const std::vector<std::size_t> bounds = segment_boundaries(text, SegmentKind::Word);
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        const std::string_view segment = text.substr(bounds[k], bounds[k + 1] - bounds[k]);
        const sb_symbol* stem = nullptr;
        if (stemmer && has_alphabetic(segment))
            stem = sb_stemmer_stem(stemmer, reinterpret_cast<const sb_symbol*>(segment.data()),
                                   static_cast<int>(segment.size()));
        if (stem)
            out.append(reinterpret_cast<const char*>(stem), static_cast<std::size_t>(sb_stemmer_length(stemmer)));
        else
            out.append(segment);
    }
    return one_text(std::move(out));
}

}  // namespace

std::optional<Values> tokens_and_stems(const TextCall& c) {
    if (c.call.name == "tokens") return text_tokens(c);
    if (c.call.name == "stem") return text_stems(c);
    return std::nullopt;
}

}  // namespace tolvo::text_family
