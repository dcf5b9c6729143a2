// Tests on single tokens that the converters over token lists share.
#pragma once

#include <string_view>

#include "libs/vemra/import/xml/token.h"

namespace tolvo::vemra {

// A text token that holds white space only.
bool is_blank_text(const XmlToken& token);
bool is_close_named(const XmlToken& token, std::string_view name);

}  // namespace tolvo::vemra
