// Kanonizo: a parsed or imported document brought into its one canonical
// shape under its dialektos, or the first thing the dialektos forbids.
// Tables take their rows and cells, autonym blocks their computed onyms,
// empty taxes their numbers, and genoses and vocabulary-bound lemmas their
// canonical terms. Nothing else is rewritten.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/dialektos/dialektos.h"
#include "libs/vemra/dialektos/source.h"
#include "libs/vemra/kanonizo/islands.h"
#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

// `dialektos` is the one the caller resolved for the document's declared
// name, through `base_dir`; englossis islands naming another dialektos are
// resolved there too. On failure the document may be partly rewritten and
// is not to be used.
// With `plain_cells`, a table's shorthand and padding cells are plain cells
// (see normalise_tables).
std::expected<void, VemraError> kanonize_document(VemraDocument& document, const Dialektos& dialektos,
                                                  std::string_view base_dir, bool plain_cells = false);
// The same with the islands' dialektoi found through `source` and the
// embedded library.
std::expected<void, VemraError> kanonize_document_in(VemraDocument& document, const Dialektos& dialektos,
                                                     const DialektosSource& source, bool plain_cells = false);

// The passes, in the order kanonize_document runs them after the tables;
// `islands` resolves the dialektoi englossis islands name.
std::expected<void, VemraError> check_autonyms(std::vector<ParaNode>& blocks, const Dialektos& dialektos,
                                               IslandDialektoi& islands);
std::expected<void, VemraError> check_taxis_runs(std::vector<ParaNode>& blocks, const std::set<std::string>& autonyms,
                                                 std::string_view dialektos_name, IslandDialektoi& islands);
void canonicalise_vocabularies(std::vector<ParaNode>& blocks, const Dialektos& dialektos, IslandDialektoi& islands);

// The symbols of the dialektos's autonym sims.
std::set<std::string> autonym_symbols(const Dialektos& dialektos);

// Texts of the lemma, spans and inline diaphanes included, concatenated.
std::string lemma_text(const std::vector<EndoNode>& lemma);
// Letters and digits of the trimmed lemma text, each run of other
// characters between them as one "-", then "-" and a written taxis.
std::optional<std::string> onym_from_lemma(const std::vector<EndoNode>& lemma, TaxisSlot taxis);

void canonicalise_genoses(const Dialektos& dialektos, std::string_view sim, Genoses& genoses);
void canonicalise_endo_genoses(const Dialektos& dialektos, std::vector<EndoNode>& nodes);

}  // namespace tolvo::vemra
