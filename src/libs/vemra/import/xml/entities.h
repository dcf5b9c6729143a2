// Character and entity references of the XML-based importers' texts.
#pragma once

#include <string>
#include <string_view>

namespace tolvo::vemra {

// The text with "&lt;", "&gt;", "&amp;", "&quot;", "&apos;", "&nbsp;" and
// decimal or hexadecimal character references replaced by their characters.
// Anything else after an "&" (an unknown name, no ";" within 32 characters,
// a number that is 0, a surrogate or beyond U+10FFFF) stays as written.
// Never fails.
std::string decode_xml_entities(std::string_view text);

}  // namespace tolvo::vemra
