#include "libs/vemra/kanonizo/kanonize.h"

#include "libs/vemra/kanonizo/tables.h"
#include "libs/vemra/text/names.h"

namespace tolvo::vemra {

std::expected<void, VemraError> kanonize_document(VemraDocument& document, const Dialektos& dialektos,
                                                  std::string_view base_dir, bool plain_cells) {
    const DirectorySource source(dialektos_base_dir(base_dir));
    return kanonize_document_in(document, dialektos, source, plain_cells);
}

std::expected<void, VemraError> kanonize_document_in(VemraDocument& document, const Dialektos& dialektos,
                                                     const DialektosSource& source, bool plain_cells) {
    // The table pass measures the nesting first; the passes after it recurse
    // no deeper than that bound and the two levels a shorthand row adds.
    if (auto r = normalise_tables(document.blocks, dialektos, plain_cells); !r) return r;
    IslandDialektoi islands(source);
    if (auto r = check_autonyms(document.blocks, dialektos, islands); !r) return r;
    std::set<std::string> autonyms = autonym_symbols(dialektos);
    if (auto r = check_taxis_runs(document.blocks, autonyms, dialektos.name, islands); !r) return r;
    if (std::optional<VemraError> stopped = interrupted_now()) return std::unexpected(std::move(*stopped));
    canonicalise_vocabularies(document.blocks, dialektos, islands);
    return {};
}

}  // namespace tolvo::vemra
