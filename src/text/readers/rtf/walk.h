// Walking the rest of a group token by token, counting its nesting.
#pragma once

#include <cstdint>

#include "text/readers/rtf/reader.h"

namespace tolvo::rtf {

// Calls `on(token, depth)` for every token up to the group's closing brace,
// which it consumes; `depth` is 1 directly in the group, before the token
// acts. The end of the input ends the walk too.
template <class On>
void walk_group(RtfReader& reader, On&& on) {
    std::uint64_t depth = 1;
    for (;;) {
        const RtfToken token = reader.tokens.next();
        if (token.kind == RtfToken::Kind::End) return;
        if (token.kind == RtfToken::Kind::GroupClose && depth == 1) return;
        on(token, depth);
        if (token.kind == RtfToken::Kind::GroupOpen) ++depth;
        else if (token.kind == RtfToken::Kind::GroupClose) --depth;
    }
}

}  // namespace tolvo::rtf
