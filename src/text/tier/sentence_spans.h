// Where the sentences of a block's text lie: the segments of the Unicode
// sentence rules (less the bonded breaks, with a bond set), and the matching
// of sentences given one a line against the text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/tier/tier.h"

namespace tolvo {
namespace plexadon {
class BondSet;
}

// Every sentence segment that holds a character other than white space, as
// the span from its start to its end (trailing white space included).
SentenceSpans sentence_spans(std::string_view text, const plexadon::BondSet* bonds);

// A title is one sentence: from the end of its leading white space to the
// end of its text without trailing white space; a title of white space only
// gives an empty span at its end.
std::pair<std::size_t, std::size_t> title_span(std::string_view title);

// Whether `given` matches the text from byte `at` on, white space ignored on
// both sides; the byte just after the last matched character of the text.
std::optional<std::size_t> match_ignoring_space(std::string_view text, std::size_t at, std::string_view given);

struct GivenSentence {
    std::size_t line = 0;  // 1-based, blank lines counted
    std::string_view text;  // trimmed, never empty
};

// The lines of a sentences file, split at line feeds (a carriage return
// before one belongs to the break), trimmed, the blank ones dropped.
std::vector<GivenSentence> given_sentences(std::string_view file);

// The first `count` characters of the text from byte `at` on.
std::string_view leading_chars(std::string_view text, std::size_t at, std::size_t count = 24);

}  // namespace tolvo
