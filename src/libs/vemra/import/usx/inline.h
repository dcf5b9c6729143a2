// The running text of USX paragraphs and notes: verses, character styles,
// notes, references, optional breaks and quotation milestones.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/import/xml/converting.h"
#include "libs/vemra/import/xml/token.h"
#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra::usx {

struct Converted {
    std::vector<EndoNode> nodes;
    std::size_t next = 0;
};

VemraError usx_error(std::string detail);
VemraError unexpected_token(const XmlToken& token, std::string_view where);

// The tokens from `at` up to the first end tag `close` (no nesting count),
// quotations gathered into their spans; untrimmed.
Result<Converted> convert_usx_inline(Tokens tokens, std::size_t at, std::string_view close);

}  // namespace tolvo::vemra::usx
