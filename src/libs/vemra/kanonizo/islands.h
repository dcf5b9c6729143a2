// Englossis islands: the blocks of an island are read under the dialektos it
// names, or under the current one when it names that one or a dialektos
// that cannot be resolved.
#pragma once

#include <optional>
#include <string_view>

#include "libs/vemra/dialektos/dialektos.h"

namespace tolvo::vemra {

// The island's own dialektos, resolved for the base directory; none when the
// island is read under the current dialektos (a failed resolution is dropped).
std::optional<Dialektos> island_dialektos(std::string_view current_name, std::string_view named,
                                          std::string_view base_dir);

}  // namespace tolvo::vemra
