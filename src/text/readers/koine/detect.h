// Which scholarly XML vocabulary a text is written in, as its first element
// declares it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

// "tei", "fb2", "docbook", "usx", "rnc", "opencorpora", "proiel", "osis" or
// "jats", by the first element's default namespace, else the document type
// declaration, else the first element's local name; none when nothing
// names one of them or the text does not read as XML up to that element.
std::optional<std::string> detect_koine_format(std::string_view text);

}  // namespace tolvo
