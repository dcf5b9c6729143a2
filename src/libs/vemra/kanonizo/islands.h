// Englossis islands: the blocks of an island are read under the dialektos it
// names, or under the current one when it names that one or a dialektos
// that cannot be resolved.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "libs/vemra/dialektos/dialektos.h"

namespace tolvo::vemra {

// The dialektoi the islands of one document name, each resolved once for
// the base directory: a document of many islands would otherwise parse the
// same definitions again for every island in every pass.
class IslandDialektoi {
public:
    explicit IslandDialektoi(std::string_view base_dir) : base_dir_(base_dir) {}
    // The island's own dialektos; none when the island reads as the current
    // one (a failed resolution is dropped). Stays valid for the object's life.
    const Dialektos* find(std::string_view current_name, std::string_view named);

private:
    std::string base_dir_;
    std::map<std::string, std::optional<Dialektos>, std::less<>> resolved_;
};

}  // namespace tolvo::vemra
