#include "libs/vemra/kanonizo/islands.h"

#include "libs/vemra/dialektos/resolve.h"

namespace tolvo::vemra {

std::optional<Dialektos> island_dialektos(std::string_view current_name, std::string_view named,
                                          std::string_view base_dir) {
    if (named == current_name) return std::nullopt;
    auto resolved = resolve_dialektos(base_dir, named);
    if (!resolved) return std::nullopt;
    return std::move(*resolved);
}

}  // namespace tolvo::vemra
