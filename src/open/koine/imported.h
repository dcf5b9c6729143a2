// An importer's answer as an open's: its failure under the context that
// names the path and the importer, or after a prefix that names the format.
#pragma once

#include <expected>
#include <string_view>

#include "open/open_error.h"
#include "text/readers/koine/koine.h"

namespace tolvo {

std::expected<TextModel, OpenError> imported(KoineResult result, std::string_view context);

// The same with the failure rendered after `prefix` as one message.
std::expected<TextModel, OpenError> imported_after(KoineResult result, std::string_view prefix);

}  // namespace tolvo
