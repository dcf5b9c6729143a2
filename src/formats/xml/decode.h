// XML text decoded into one value: an element with neither attributes nor child elements is its
// text; any other element is a record of "@"-named attributes, child elements by name (repeated
// names collected into one list at the place of the first) and, when it holds more than white
// space, its "#text".
#pragma once

#include <optional>
#include <string_view>

#include "core/value/value.h"

namespace tolvo {

// The document element's value (its own name is not kept), the list of several top-level
// elements of one name, or Null for a document without elements. None when the text cannot be
// decoded: a reading failure, an entity other than the predefined five, an unclosed element,
// top-level elements of two names, or top-level text.
std::optional<Value> decode_xml(std::string_view text);

}  // namespace tolvo
