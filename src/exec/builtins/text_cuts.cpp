// Cutting a text into lines, words, n-grams, pieces and sentences, and the
// counts of characters, bytes, grapheme clusters, words, lines and sentences.
#include <cstdint>
#include <memory>

#include "core/text/white_space.h"
#include "exec/builtins/args.h"
#include "exec/builtins/text_family.h"
#include "exec/run/frame.h"
#include "unicode/properties.h"
#include "unicode/segments.h"
#include "unicode/utf8_text.h"

namespace tolvo::text_family {
namespace {

// Cut after each line feed, which goes with a carriage return just before
// it; a closing line feed starts no further line.
std::vector<std::string_view> text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t feed = text.find('\n', pos);
        if (feed == std::string_view::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        std::string_view line = text.substr(pos, feed - pos);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        pos = feed + 1;
    }
    return lines;
}

// The maximal runs of characters that are not White_Space.
std::vector<std::string_view> text_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t word_start = std::string_view::npos;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const bool space = is_white_space(next_code_point(text, i));
        if (space && word_start != std::string_view::npos) {
            words.push_back(text.substr(word_start, start - word_start));
            word_start = std::string_view::npos;
        } else if (!space && word_start == std::string_view::npos) {
            word_start = start;
        }
    }
    if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
    return words;
}

std::vector<std::string> text_pieces(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    if (separator.empty()) {
        pieces.emplace_back();
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t start = i;
            next_code_point(text, i);
            pieces.emplace_back(text.substr(start, i - start));
        }
        pieces.emplace_back();
        return pieces;
    }
    std::size_t pos = 0;
    for (;;) {
        const std::size_t at = text.find(separator, pos);
        if (at == std::string_view::npos) {
            pieces.emplace_back(text.substr(pos));
            return pieces;
        }
        pieces.emplace_back(text.substr(pos, at - pos));
        pos = at + separator.size();
    }
}

bool has_alphanumeric(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = next_code_point(text, i);
        if (is_alphabetic(c) || is_numeric(c)) return true;
    }
    return false;
}

// The run's sentence splitter when it has one, else the Unicode sentence
// boundaries (pieces with a letter or a digit only); trimmed, empty ones dropped.
std::vector<std::string> text_sentences(std::string_view text) {
    std::vector<std::string> pieces;
    if (const std::shared_ptr<const SentenceSplitter> splitter = run_sentence_splitter()) {
        pieces = splitter->split(text);
    } else {
        const std::vector<std::size_t> bounds = segment_boundaries(text, SegmentKind::Sentence);
        for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
            const std::string_view piece = text.substr(bounds[k], bounds[k + 1] - bounds[k]);
            if (has_alphanumeric(piece)) pieces.emplace_back(piece);
        }
    }
    std::vector<std::string> sentences;
    sentences.reserve(pieces.size());
    for (const std::string& piece : pieces) {
        const std::string_view trimmed = trim_white_space(piece);
        if (!trimmed.empty()) sentences.emplace_back(trimmed);
    }
    return sentences;
}

// n from the first argument (below 2 counts as 1), else 2.
std::size_t ngram_size(const Command& call) {
    const std::optional<std::int64_t> n = int_argument(call, 0);
    if (!n) return 2;
    return *n < 2 ? 1 : static_cast<std::size_t>(*n);
}

template <class Texts>
Values text_values(const Texts& texts) {
    Values out;
    out.reserve(texts.size());
    for (const auto& t : texts) out.push_back(Value::make_text(std::string_view(t)));
    return out;
}

Values one_count(std::size_t n) { return one_value(Value::make_int(static_cast<std::int64_t>(n))); }

}  // namespace

std::optional<Values> cuts_and_counts(const TextCall& c) {
    const std::string& name = c.call.name;
    const std::string& text = c.text;
    if (name == "cc") return one_count(code_point_count(text));
    if (name == "bc") return one_count(text.size());
    if (name == "gc") return one_count(grapheme_count(text));
    if (name == "wc") return one_count(text_words(text).size());
    if (name == "lc") return one_count(text_lines(text).size());
    if (name == "sc") return one_count(text_sentences(text).size());
    if (name == "lines") return text_values(text_lines(text));
    if (name == "words") return text_values(text_words(text));
    if (name == "split") return text_values(text_pieces(text, text_argument(c.call, 0, ",")));
    if (name == "sentences") return text_values(text_sentences(text));
    if (name == "ngrams") {
        const std::size_t n = ngram_size(c.call);
        const std::vector<std::string_view> words = text_words(text);
        // Windows overlap, so the grams of a long text can be far larger than the text: bound them.
        std::vector<std::size_t> prefix{0};
        for (std::string_view w : words) prefix.push_back(prefix.back() + w.size());
        std::size_t total = 0;
        for (std::size_t first = 0; words.size() >= n && first <= words.size() - n; ++first) {
            total += prefix[first + n] - prefix[first] + (n - 1);
            if (total > kResultByteCap) {
                record_size_cap(name, std::to_string(n));
                return one_null();
            }
        }
        Values out;
        for (std::size_t first = 0; words.size() >= n && first <= words.size() - n; ++first) {
            std::string gram(words[first]);
            for (std::size_t k = 1; k < n; ++k) {
                gram += ' ';
                gram += words[first + k];
            }
            out.push_back(Value::make_text(std::move(gram)));
        }
        return out;
    }
    return std::nullopt;
}

}  // namespace tolvo::text_family

