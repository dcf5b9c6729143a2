#pragma once
// One SQL SELECT as query text, with notes where the query answers otherwise.

#include "translate/translation.h"

#include <string_view>

namespace tolvo {

Translated<Translation> translate_sql(std::string_view text);

}  // namespace tolvo
