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
#include "libs/vemra/dialektos/source.h"
#include "libs/vemra/text/names.h"

namespace tolvo::vemra {

// The dialektoi the islands of one document name, each resolved once from
// the base directory's files or a given source: a document of many islands
// would otherwise parse the same definitions again for every island in
// every pass.
class IslandDialektoi {
public:
    explicit IslandDialektoi(std::string_view base_dir) : own_(dialektos_base_dir(base_dir)), source_(&*own_) {}
    // The source is borrowed for the object's life.
    explicit IslandDialektoi(const DialektosSource& source) : source_(&source) {}
    IslandDialektoi(const IslandDialektoi&) = delete;
    IslandDialektoi& operator=(const IslandDialektoi&) = delete;
    // The island's own dialektos; none when the island reads as the current
    // one (a failed resolution is dropped). Stays valid for the object's life.
    const Dialektos* find(std::string_view current_name, std::string_view named);

private:
    std::optional<DirectorySource> own_;
    const DialektosSource* source_;
    std::map<std::string, std::optional<Dialektos>, std::less<>> resolved_;
};

}  // namespace tolvo::vemra
