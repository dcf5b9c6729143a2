// Materialising a block's tokens into the annotation layer: plain tokens by
// the default word boundaries, and the words a reader analysed taken over as
// annotated tokens (lemma, part of speech, features, heads by label).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/annotation/layer.h"
#include "text/model/records.h"

namespace tolvo {

// A sentence laid over the block's text: its span, running number and block.
struct SentenceEntry {
    std::size_t start = 0;
    std::size_t end = 0;
    std::uint32_t number = 0;
    std::uint32_t block = 0;
};

// An analysis entry reads as lexeme, part of speech, features, semantics,
// head and relation. Adds the tokens of `text` (the text of block `block`) under the sentences
// of `entries` (never empty), counting words on from `word_number`. The
// analyses are sorted by start here; one that starts a word segment and ends
// after it, within the text and on a character boundary, makes one token of
// its whole range.
void materialise_tokens(AnnotationLayer& layer, std::string_view text, std::uint32_t block,
                        std::vector<InlineAnalysis> analyses, std::span<const SentenceEntry> entries,
                        std::uint32_t& word_number);

}  // namespace tolvo
