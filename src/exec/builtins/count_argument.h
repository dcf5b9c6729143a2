#pragma once

// The count or rank range that first, last, top and bottom read from their first argument.

#include <cstddef>
#include <optional>

#include "core/syntax/ast.h"

namespace tolvo {

// A half-open range [start, end) of 0-based indexes, start <= end <= the item count.
struct CountSpan {
    std::size_t start = 0;
    std::size_t end = 0;
};

// The items `arg` selects among `count`: an integer N is the first N (the last |N| when
// negative, nothing when 0); a rank range a..b the 1-based ranks a to b, a missing a being 1 and
// a missing b the count, a negative rank counting from the end. With `from_end` the ranks count
// from the last item (last(2..4) is the second to fourth from the end, in their order). Ranks
// beyond either end are clamped; a backwards range selects nothing. None when there is no
// argument or it is of any other kind.
std::optional<CountSpan> count_argument(const CommandArg* arg, std::size_t count, bool from_end);

}  // namespace tolvo
