// The configuration of a source directory ("lusp.lusp"), itself a lusp source: its cache
// directory ("/cache::dir") and the registries that say where libraries live ("/registries::NAME").
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "libs/lusp/error.h"
#include "libs/lusp/resolver.h"

namespace tolvo::lusp {

std::expected<LuspConfig, LuspError> load_lusp_source(std::string_view text, std::optional<std::string> base_dir);

}  // namespace tolvo::lusp
