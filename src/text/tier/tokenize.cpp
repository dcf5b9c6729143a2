#include <algorithm>

#include "text/tier/tier.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"
#include "unicode/word_break.h"

namespace tolvo {
namespace {

bool tokenize_is_blank(std::string_view segment) {
    std::size_t i = 0;
    while (i < segment.size())
        if (!is_white_space(next_code_point(segment, i))) return false;
    return true;
}

}  // namespace

Tier tokenize_words(std::string_view text, SentenceSpans spans) {
    Tier tier;
    if (spans.empty()) spans.emplace_back(0, text.size());
    // Sentences past the numbering's reach join the last one it can number.
    if (spans.size() > kMaxTierItems) {
        spans[kMaxTierItems - 1].second = spans.back().second;
        spans.resize(kMaxTierItems);
    }
    tier.sentences.reserve(spans.size());
    for (const auto& [start, end] : spans)
        tier.sentences.emplace_back(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end));

    std::size_t sentence = 0;
    const std::size_t last = tier.sentences.size() - 1;
    WordBreakWalk walk(text);
    std::size_t start = 0;
    for (std::size_t end = walk.next(); end != WordBreakWalk::npos; start = end, end = walk.next()) {
        const std::string_view segment = text.substr(start, end - start);
        if (tokenize_is_blank(segment)) continue;
        while (sentence < last && start >= tier.sentences[sentence].second) ++sentence;
        if (tier.tokens.size() >= kMaxTierItems) break;
        tier.tokens.push_back(TierToken{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end),
                                        static_cast<std::uint32_t>(sentence), token_class(segment)});
    }

    tier.sentence_token_starts.assign(tier.sentences.size() + 1, 0);
    std::size_t filled = 0;  // entries below this are set
    for (std::size_t t = 0; t < tier.tokens.size(); ++t) {
        const std::size_t s = tier.tokens[t].sentence;
        for (; filled <= s; ++filled) tier.sentence_token_starts[filled] = static_cast<std::uint32_t>(t);
    }
    for (; filled < tier.sentence_token_starts.size(); ++filled)
        tier.sentence_token_starts[filled] = static_cast<std::uint32_t>(tier.tokens.size());
    tier.chars = CharIndex(text);
    return tier;
}

}  // namespace tolvo
