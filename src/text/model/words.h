// The words that name blocks by kind, and the kinds of notes.
#pragma once

#include <string_view>

#include "text/model/records.h"

namespace tolvo {

// The word of a block of that kind in paths and link labels, and as its
// name (a span is named by its element instead); empty for the root.
std::string_view block_kind_word(TextBlockKind kind);

// Footnote, endnote or aside: a note body or a callout of one.
inline bool is_note_kind(TextBlockKind kind) {
    return kind == TextBlockKind::Footnote || kind == TextBlockKind::Endnote || kind == TextBlockKind::Aside;
}

}  // namespace tolvo
