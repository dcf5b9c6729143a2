// Attribute values as the corpus readers take them: as the tokenizer gives
// them, or decoded a second time so that an escaped reference resolves too.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "libs/vemra/import/xml/token.h"

namespace tolvo::vemra::epimerismos {

std::optional<std::string> attr_value(const XmlOpen& open, std::string_view name);
std::optional<std::string> decoded_attr_value(const XmlOpen& open, std::string_view name);

// The words of the text joined by the separator.
std::string joined_words(std::string_view text, char separator);

}  // namespace tolvo::vemra::epimerismos
