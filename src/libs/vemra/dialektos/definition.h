// Reading a dialektos definition file (header "@@@!vemra") into a compiled
// dialektos, and a glossa pack (header "@@@!vemra-glossa") into the names
// of a dialektos's sims in one language.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/dialektos/dialektos.h"
#include "libs/vemra/dialektos/source.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

// `file_name` is shown in error locations; parents named by "@@::" lines
// are loaded through `source` with `chain`.
std::expected<Dialektos, VemraError> parse_dialektos_definition(std::string_view text, std::string_view file_name,
                                                                std::string_view dialektos_name,
                                                                const DialektosSource& source,
                                                                std::vector<std::string>& chain);

std::expected<GlossaPack, VemraError> parse_glossa_pack(std::string_view text, const Dialektos& dialektos,
                                                        std::string_view language);

}  // namespace tolvo::vemra
