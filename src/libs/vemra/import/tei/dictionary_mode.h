// A TEI text holding entries as a "dexmira" dictionary.
#pragma once

#include "libs/vemra/import/tei/context.h"

namespace tolvo::vemra::tei {

// Entries, section heads and loose paragraphs in document order; entries
// sharing a headword numbered as homographs, and references to entry ids
// renamed to the entries' onyms.
Result<VemraDocument> import_dictionary(Tokens tokens);

}  // namespace tolvo::vemra::tei
