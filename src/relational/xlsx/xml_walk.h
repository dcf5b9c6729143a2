// Small helpers over the XML pull reader that the workbook readers share.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "formats/xml/reader.h"

namespace tolvo::workbook_xml {

// The reader's next event, with an end of input inside an open element
// made a failure.
bool next_event(xml::Reader& reader, xml::Event& event);

// The name after any prefix: "r:id" is "id".
std::string_view local_name(std::string_view name);

// The value of the attribute whose local name is `name`, references replaced;
// none when it is absent or cannot be decoded.
std::optional<std::string> attribute(const xml::Reader& reader, std::string_view name);

// The same for an attribute named exactly `name`, prefix included.
std::optional<std::string> qualified_attribute(const xml::Reader& reader, std::string_view name);

// Appends the character data of an event (text, CDATA, or a predefined or
// character reference); false for an entity the document would have to declare.
bool append_text(std::string& out, const xml::Event& event);

// "part: message at line L column C".
std::string failure(std::string_view part, const xml::Reader& reader);

}  // namespace tolvo::workbook_xml
