// The HTML converters, which call one another for nested elements. Each
// takes the token list and the index just after a start tag and returns what
// it built with the index after the element's end tag, or the first error.
// The block, inline and table converters each hold one nesting level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/import/tokens.h"
#include "libs/vemra/import/xml/converting.h"
#include "libs/vemra/import/xml/token.h"
#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra::html {

struct BlocksAt {
    std::vector<ParaNode> nodes;
    std::size_t next = 0;
};
struct InlineAt {
    std::vector<EndoNode> nodes;
    std::size_t next = 0;
};
struct BlockAt {
    ParaNode node;
    std::size_t next = 0;
};

// Blocks up to the end tag `closing`; without one, to the end of the tokens.
Result<BlocksAt> html_blocks(Tokens tokens, std::size_t start, std::optional<std::string_view> closing);
// Inline nodes up to the end tag `closing`; `verse` turns "br" into line breaks.
Result<InlineAt> html_inline(Tokens tokens, std::size_t start, std::string_view closing, bool verse);
// The children of an "li": one paragraph of inline content, or blocks.
Result<BlocksAt> html_list_item(Tokens tokens, std::size_t start);
Result<BlockAt> html_table(Tokens tokens, std::size_t start, std::optional<std::string> id);
Result<BlockAt> html_verse(Tokens tokens, std::size_t start, TaxisSlot taxis, Genoses params);

// The line-break marker that verse mode leaves in a strophe's nodes.
EndoNode verse_line_break();
bool is_verse_line_break(const EndoNode& node);

// An optional "+" and ASCII digits that fit 64 bits; absent otherwise.
std::optional<std::uint64_t> html_decimal(std::string_view text);
// The words of the first "class" attribute; none without one.
Genoses class_words(const XmlOpen& open);
// The value of the first attribute `name` when it is given and not empty.
std::optional<std::string> nonempty_attr(const XmlOpen& open, std::string_view name);
VemraError unclosed_error(std::string_view name);
VemraError unexpected_close_error(std::string_view name);

}  // namespace tolvo::vemra::html
