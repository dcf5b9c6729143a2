// What the importers' converters hand each other: a run of tokens, and a
// value or the import's error.
#pragma once

#include <expected>
#include <span>

#include "libs/vemra/import/xml/token.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

using Tokens = std::span<const XmlToken>;

template <class T>
using Result = std::expected<T, VemraError>;

}  // namespace tolvo::vemra
