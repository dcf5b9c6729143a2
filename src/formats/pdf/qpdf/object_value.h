// The values of the object reader's scalars, as the tree shows them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/value/value.h"

class QPDFObjectHandle;

namespace tolvo::pdf {

// A name's bytes without its "/", read as UTF-8 (invalid sequences U+FFFD).
std::string name_text(std::string_view name);

// A string's raw bytes: after FE FF, UTF-16 big-endian (a trailing odd byte
// dropped, unpaired surrogates U+FFFD); otherwise one character per byte.
std::string string_text(std::string_view bytes);

// Null, boolean, integer, real, name and string objects; none for the rest.
std::optional<Value> object_value(QPDFObjectHandle& object);

}  // namespace tolvo::pdf
