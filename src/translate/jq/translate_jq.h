#pragma once
// A jq filter as query text, with notes where the query answers otherwise.

#include "translate/translation.h"

#include <string_view>

namespace tolvo {

Translated<Translation> translate_jq(std::string_view source);

}  // namespace tolvo
