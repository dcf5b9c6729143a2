// The walk that the lightweight-markup importers' inline parsers share: at
// each character the parser's construct either takes over (and says where
// to go on) or the character is plain. Plain characters gather into one
// text, which goes out before every other node and at the end.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

class InlineOutput {
public:
    void plain(char32_t c);
    void emit(EndoNode node);
    std::vector<EndoNode> finish() &&;

private:
    std::string run_;
    std::vector<EndoNode> nodes_;
};

// `walk` holds the characters (`chars`) and the output (`out`); its
// `construct(i)` gives the position after the construct at i, 0 when the
// character is plain, or the parser's error. Ctrl-C stops the walk: one
// paragraph may be a whole file.
template <class Walk>
std::expected<std::vector<EndoNode>, VemraError> walk_inline(Walk& walk) {
    std::size_t i = 0;
    while (i < walk.chars.size()) {
        if (std::optional<VemraError> stopped = interrupted_at_tick()) return std::unexpected(std::move(*stopped));
        std::expected<std::size_t, VemraError> next = walk.construct(i);
        if (!next) return std::unexpected(std::move(next.error()));
        if (*next != 0) {
            i = *next;
            continue;
        }
        walk.out.plain(walk.chars[i]);
        ++i;
    }
    return std::move(walk.out).finish();
}

}  // namespace tolvo::vemra
