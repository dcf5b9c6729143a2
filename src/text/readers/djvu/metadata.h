// The document's metadata pairs: title, author, subject, publisher, year
// and keywords first, then every further key in the annotations' order.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <libdjvu/miniexp.h>

namespace tolvo::djvu {

std::vector<std::pair<std::string, std::string>> document_metadata(miniexp_t annotations);

}  // namespace tolvo::djvu
