// A link with its visible content, as the markup importers write it.
#pragma once

#include <string>
#include <vector>

#include "libs/vemra/model/document.h"

namespace tolvo::vemra {

// Content that is empty or one text showing the URL gives the link sim
// alone; other content stays and the link follows it in parentheses.
void push_labelled_link(std::vector<EndoNode>& nodes, std::string url, std::vector<EndoNode> content);

}  // namespace tolvo::vemra
