// The opener of `web:` targets: a PostgreSQL address, a folder or an archive
// of saved pages, or a site.db store file becomes the web adapter over its
// page store.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "web/adapter.h"

namespace tolvo {

// Whether a path holds an archive, by its name or its first bytes; the
// opener of sources owns that test.
using ArchiveTest = bool (*)(const std::string& path);

// The adapter over the store the target (the text after "web:") names, or
// the message of the failure with its context.
std::expected<WebAdapter, std::string> open_web_target(std::string_view target, ArchiveTest is_archive);

}  // namespace tolvo
