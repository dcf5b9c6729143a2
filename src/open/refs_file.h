// The reference configuration an open may name: no file gives none; a file is
// read as UTF-8 and parsed as {"refs": {"field": "container"}}.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "open/open_error.h"
#include "relational/refs_config.h"

namespace tolvo {

std::expected<RefsConfig, OpenError> read_refs_file(const std::optional<std::string>& path);

// The file's text, under "reading refs file PATH" when it cannot be read or
// is not UTF-8; none without a file.
std::expected<std::optional<std::string>, OpenError> read_refs_text(const std::optional<std::string>& path);

}  // namespace tolvo
