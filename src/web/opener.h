// The opener of `web:` targets: a PostgreSQL address or a site.db store file
// becomes the web adapter over its page store.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "web/adapter.h"

namespace tolvo {

// The adapter over the store the target (the text after "web:") names, or
// the message of the failure with its context.
std::expected<WebAdapter, std::string> open_web_target(std::string_view target);

}  // namespace tolvo
