#include "libs/vemra/kanonizo/islands.h"

#include "libs/vemra/dialektos/resolve.h"

namespace tolvo::vemra {

const Dialektos* IslandDialektoi::find(std::string_view current_name, std::string_view named) {
    if (named == current_name) return nullptr;
    auto it = resolved_.find(named);
    if (it == resolved_.end()) {
        auto resolved = resolve_dialektos_in(*source_, named);
        std::optional<Dialektos> kept;
        if (resolved) kept = std::move(*resolved);
        it = resolved_.emplace(std::string(named), std::move(kept)).first;
    }
    return it->second ? &*it->second : nullptr;
}

}  // namespace tolvo::vemra
