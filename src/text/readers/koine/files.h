// The file side of the route: the folder a document's companions are found
// in, and the one rule for the companion file a DSL dictionary names.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "text/readers/koine/koine.h"

namespace tolvo {

// The path's parent folder, "." when it has none.
std::string koine_parent_dir(std::string_view path);

// The companion a dictionary's "#INCLUDE" header names, beside the
// dictionary. Only a plain file name is taken: a name with a folder
// separator, "..", or an absolute path would let a dictionary pull any file
// the reader can see into its text, so it is refused.
std::expected<std::string, KoineError> dsl_companion_path(std::string_view dictionary_path, std::string_view name);

}  // namespace tolvo
