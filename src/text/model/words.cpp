#include "text/model/words.h"

#include <array>

namespace tolvo {

std::string_view block_kind_word(TextBlockKind kind) {
    static constexpr std::array<std::string_view, kBlockKindCount> kWords{
        "",          "section",       "character",      "place",      "paragraph",     "blockquote",
        "unordered-list", "ordered-list", "unordered-item", "ordered-item", "verbatim", "footnote",
        "endnote",   "aside",         "index-mark",     "ref",        "cit",           "bib",
        "anchor",    "verse",         "strophe",        "stichos",    "sentence",      "dialogue-line",
        "dialogue",  "span",          "milestone",      "entry",      "sense"};
    const auto index = static_cast<std::size_t>(kind);
    return index < kWords.size() ? kWords[index] : std::string_view();
}

}  // namespace tolvo
