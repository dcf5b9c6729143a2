// The multi-line pieces of an Org text: "#+BEGIN_" blocks and the
// continuation lines of an item.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

struct OrgBlock {
    // The lines between the opening and the closing line, joined by line feeds.
    std::string body;
    // The line after the closing line.
    std::size_t next = 0;
};

// The block whose opening line is just before `first`; `kind` is what follows
// "#+BEGIN_" on it. The closing line is "#+END_" and the kind's first word in
// any ASCII case; quote blocks count the quote blocks they hold. Each line
// loses the `indent` of the opening line when it begins with it.
std::expected<OrgBlock, VemraError> collect_org_block(const std::vector<std::string>& lines, std::size_t first,
                                                      std::string_view kind, std::string_view indent);

struct OrgItemText {
    std::string text;
    // The first line not taken.
    std::size_t next = 0;
};

// The item text after the marker on line `at`, with the following lines
// indented by two spaces that start no item, keyword or block of their own.
OrgItemText collect_org_item_text(const std::vector<std::string>& lines, std::size_t at, std::string_view rest);

}  // namespace tolvo::vemra
