// The running text of OSIS paragraphs, titles, lines and notes.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/import/xml/converting.h"
#include "libs/vemra/import/xml/token.h"
#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra::osis {

struct Converted {
    std::vector<EndoNode> nodes;
    std::size_t next = 0;
};

VemraError osis_error(std::string detail);

// The tokens from `at` up to the end tag `close` as inline nodes, untrimmed.
Result<Converted> convert_osis_inline(Tokens tokens, std::size_t at, std::string_view close);

// The number of a chapter or verse: "n", else the last "."-part of
// "osisID", else of "sID".
std::optional<std::string> osis_number_label(const std::vector<XmlAttribute>& attrs);

// Text decoded, white space collapsed, and a space first after a monosim.
void push_osis_text(std::vector<EndoNode>& nodes, const XmlText& text);

// The target monosim "?>" of an "osisRef" value: its references joined by ",".
EndoNode osis_target(std::string_view osis_ref);

}  // namespace tolvo::vemra::osis
