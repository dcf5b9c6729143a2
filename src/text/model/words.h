// The words that name blocks by kind.
#pragma once

#include <string_view>

#include "text/model/records.h"

namespace tolvo {

// The word of a block of that kind in paths and link labels, and as its
// name (a span is named by its element instead); empty for the root.
std::string_view block_kind_word(TextBlockKind kind);

}  // namespace tolvo
