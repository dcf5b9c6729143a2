#pragma once
// An XPath 1.0 expression as query text, with notes where the query answers otherwise.

#include "translate/translation.h"

#include <string_view>

namespace tolvo {

Translated<Translation> translate_xpath(std::string_view source);

}  // namespace tolvo
