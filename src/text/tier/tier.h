// A tier: the sentences and tokens of one block's text, computed when first
// asked and then shared read-only. Offsets are byte offsets into the text the
// tier was made from, 32-bit, on character boundaries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "text/annotation/token_class.h"
#include "text/tier/char_index.h"

namespace tolvo {

struct TierToken {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t sentence = 0;  // index into Tier::sentences
    TokenClass token_class = TokenClass::Word;
};
static_assert(sizeof(TierToken) == 16);

// Tier nodes are numbered in a 20-bit field of their node id, so a tier
// holds at most this many sentences and this many tokens.
inline constexpr std::size_t kMaxTierItems = 0xFFFFF;

struct Tier {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sentences;  // never empty
    std::vector<TierToken> tokens;                                   // in text order
    // Entry s is the first token of sentence s; the last entry is the
    // number of tokens.
    std::vector<std::uint32_t> sentence_token_starts;
    // Positions in characters without counting from the text's start.
    CharIndex chars;

    std::size_t sentence_count() const { return sentences.size(); }
    // The tokens of sentence s: [first, last).
    std::pair<std::uint32_t, std::uint32_t> sentence_tokens(std::size_t s) const {
        return {sentence_token_starts[s], sentence_token_starts[s + 1]};
    }
};

using SentenceSpans = std::vector<std::pair<std::size_t, std::size_t>>;

// The tokens of the text: the segments between default word boundaries that
// are not white space only, each given to the first sentence (from the
// current one on) whose end lies beyond its start. No spans means one
// sentence over the whole text. Past kMaxTierItems spans, the last sentence
// runs to the end of the last span; past kMaxTierItems tokens, the rest of
// the text has none.
Tier tokenize_words(std::string_view text, SentenceSpans spans);

}  // namespace tolvo
