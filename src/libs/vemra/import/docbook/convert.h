// The DocBook converters, which call each other for nested elements and
// hold one nesting level each; the footnote counter runs through the whole
// document.
#pragma once

#include "libs/vemra/import/jats/shared.h"

namespace tolvo::vemra::docbook {

using jats::BlocksAt;
using jats::RunAt;

VemraError docbook_error(std::string detail);
VemraError unterminated(std::string_view name);

Result<BlocksAt> convert_docbook_blocks(Tokens tokens, std::size_t start, std::string_view end,
                                        std::uint64_t& counter);
Result<RunAt> convert_docbook_inline(Tokens tokens, std::size_t start, std::string_view end, std::uint64_t& counter);

struct AnchorAt {
    EndoNode anchor;
    std::size_t next = 0;
};
// At the index of an "anchor" start tag: the anchor named by its id.
Result<AnchorAt> docbook_anchor(Tokens tokens, std::size_t at);

}  // namespace tolvo::vemra::docbook
