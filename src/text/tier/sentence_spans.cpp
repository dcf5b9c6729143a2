#include "text/tier/sentence_spans.h"

#include "core/text/white_space.h"
#include "libs/plexadon/bond_set.h"
#include "unicode/properties.h"
#include "unicode/segments.h"
#include "unicode/utf8_text.h"

namespace tolvo {
namespace {

bool holds_non_space(std::string_view text) { return !trim_leading_white_space(text).empty(); }

}  // namespace

SentenceSpans sentence_spans(std::string_view text, const plexadon::BondSet* bonds) {
    SentenceSpans spans;
    if (bonds) {
        for (const auto& [start, sentence] : bonds->split_sentences(text))
            if (holds_non_space(sentence)) spans.emplace_back(start, start + sentence.size());
        return spans;
    }
    const std::vector<std::size_t> breaks = segment_boundaries(text, SegmentKind::Sentence);
    for (std::size_t i = 1; i < breaks.size(); ++i)
        if (holds_non_space(text.substr(breaks[i - 1], breaks[i] - breaks[i - 1])))
            spans.emplace_back(breaks[i - 1], breaks[i]);
    return spans;
}

std::pair<std::size_t, std::size_t> title_span(std::string_view title) {
    const std::size_t start = title.size() - trim_leading_white_space(title).size();
    const std::size_t end = trim_trailing_white_space(title).size();
    if (end <= start) return {title.size(), title.size()};
    return {start, end};
}

std::optional<std::size_t> match_ignoring_space(std::string_view text, std::size_t at, std::string_view given) {
    std::size_t g = 0;
    std::size_t d = at;
    std::size_t matched_end = at;
    for (;;) {
        while (g < given.size()) {
            std::size_t next = g;
            if (!is_white_space(next_code_point(given, next))) break;
            g = next;
        }
        if (g >= given.size()) return matched_end;
        std::size_t after_g = g;
        const char32_t want = next_code_point(given, after_g);
        for (;;) {
            if (d >= text.size()) return std::nullopt;
            std::size_t after_d = d;
            const char32_t have = next_code_point(text, after_d);
            if (is_white_space(have)) {
                d = after_d;
                continue;
            }
            if (have != want) return std::nullopt;
            d = after_d;
            break;
        }
        matched_end = d;
        g = after_g;
    }
}

std::vector<GivenSentence> given_sentences(std::string_view file) {
    std::vector<GivenSentence> out;
    std::size_t line = 0;
    std::size_t start = 0;
    while (start < file.size()) {
        std::size_t end = file.find('\n', start);
        if (end == std::string_view::npos) end = file.size();
        ++line;
        const std::string_view text = trim_white_space(file.substr(start, end - start));
        if (!text.empty()) out.push_back(GivenSentence{line, text});
        start = end + 1;
    }
    return out;
}

std::string_view leading_chars(std::string_view text, std::size_t at, std::size_t count) {
    if (at >= text.size()) return {};
    std::size_t i = at;
    for (std::size_t n = 0; n < count && i < text.size(); ++n) next_code_point(text, i);
    return text.substr(at, i - at);
}

}  // namespace tolvo
