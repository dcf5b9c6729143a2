// The ids that the bibliography elements of a token list already use.
#pragma once

#include <set>
#include <span>
#include <string>

#include "libs/vemra/import/xml/token.h"

namespace tolvo::vemra {

// For every start tag "bibl" or "biblStruct", anywhere and self-closing or
// not, its first "xml:id", else its first "id"; a tag with neither adds
// nothing.
void collect_bibliography_ids(std::span<const XmlToken> tokens, std::set<std::string>& ids);

}  // namespace tolvo::vemra
