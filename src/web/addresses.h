// The paths an address names below a site's base address.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/url/url.h"

namespace tolvo {

// The path of `address` below `base` (same scheme and host; ports are not
// compared), "index.html" added for a directory; none outside the base.
std::optional<std::string> relative_page_path(const Url& address, const Url& base);

// The paths a saved page of that relative path may be stored under, in order.
std::vector<std::string> page_path_candidates(const std::string& relative);

}  // namespace tolvo
