// Values written as XML: records as elements whose fields become
// attributes, text or child elements, lists as repeated elements, scalars
// as elements holding their escaped display text. Whatever the data holds,
// the output is well-formed: names that are not XML names are replaced and
// characters that XML cannot carry are never written.
#pragma once

#include <string>
#include <string_view>

#include "core/value/value.h"

namespace tolvo {

// Text content: "&", "<", ">", '"' and "'" as entities, a carriage return
// as a character reference (so a reader keeps it), and every character
// that XML 1.0 forbids (C0 controls other than tab and line feed, U+FFFE,
// U+FFFF, bytes that are not UTF-8) as U+FFFD.
std::string xml_escape(std::string_view text);

// As xml_escape, with tab and line feed also written as character
// references, so that attribute-value normalisation leaves them intact.
std::string xml_attribute_escape(std::string_view text);

// Whether the text is usable as an element or attribute name: it satisfies
// the XML 1.0 Name production, starts with a letter or "_", and continues
// with letters, digits, "-", ".", ":" or "_".
bool is_xml_name(std::string_view text);

// The text when it is an XML name, else "item".
std::string xml_element_name(std::string_view text);

// The value as XML under the element name (replaced by "item" when it is
// not an XML name). A record field "@name" becomes an attribute when the
// rest is an XML name, else a child element; "#text" becomes text content.
std::string value_to_xml(const Value& value, std::string_view element);

}  // namespace tolvo
