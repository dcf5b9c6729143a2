// Small helpers for readers that walk pull events by hand: attributes found
// by their written or local name with their escapes resolved, and references
// turned into the text they stand for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/xml/reader.h"

namespace tolvo::xml {

// A name without its prefix: what follows the last ':' (the whole name when
// it has none).
std::string_view local_name(std::string_view name);

// The value of the first attribute whose written name is `name`, escapes
// resolved; none when absent or when its escapes cannot be resolved.
std::optional<std::string> attribute_value(const std::vector<Attribute>& attributes, std::string_view name);

// The same, matching the attribute's local name.
std::optional<std::string> local_attribute_value(const std::vector<Attribute>& attributes, std::string_view name);

// The first attribute of the reader's current tag with that written name,
// escapes resolved.
std::optional<std::string> attr(const Reader& reader, std::string_view name);

// An unsigned 8-bit decimal, with an optional leading "+"; none otherwise.
std::optional<std::uint8_t> small_number(const std::optional<std::string>& text);

// Appends what a reference event stands for: the character of a character
// reference or of a predefined entity; any other entity adds nothing.
void append_reference(std::string& out, const Event& event);

}  // namespace tolvo::xml
