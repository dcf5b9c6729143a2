// The CoNLL-U treebank format: token lines of tab-separated columns, "#"
// comments, a blank line after each sentence; CoNLL-U Plus names its columns
// in a "global.columns" comment.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvo {

using ConlluPairs = std::vector<std::pair<std::string, std::string>>;

struct ConlluToken {
    // The standard columns as written ("_" included); "_" when the column
    // list names one the line lacks, empty when the list does not name it.
    std::string id, form, lemma, upos, xpos, feats, head, deprel, deps, misc;
    ConlluPairs extra;  // other columns with a value, ":" in the name as "-"
    std::optional<std::pair<std::uint32_t, std::uint32_t>> range;  // multiword token
    std::uint32_t number = 0;
    bool empty = false;  // an empty node such as 8.1
};

struct ConlluMarker {
    std::optional<std::string> id;
};

struct ConlluSentence {
    ConlluPairs comments;
    std::vector<ConlluToken> tokens;
    std::optional<ConlluMarker> newdoc;
    std::optional<ConlluMarker> newpar;
};

struct ConlluDocument {
    std::vector<ConlluSentence> sentences;
    ConlluPairs globals;  // keys without their "global." prefix
};

std::expected<ConlluDocument, std::string> parse_conllu(std::string_view text);

// MISC holds SpaceAfter=No (key in any ASCII case, value exactly "No").
bool conllu_no_space_after(std::string_view misc);

// The "k=v" parts of a FEATS or MISC column: none for empty or "_".
std::vector<std::pair<std::string_view, std::string_view>> conllu_pairs(std::string_view column);

}  // namespace tolvo

namespace tolvo {

// Whether the first data line (within the first 200 lines) has the expected
// number of tab-separated fields and begins with a token ID.
bool looks_like_conllu(std::string_view text);

}  // namespace tolvo
